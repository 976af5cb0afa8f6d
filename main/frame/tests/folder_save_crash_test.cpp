// Stops each save and deletion of a folder at every one of its file
// operations in turn, with a power loss: once the next reader has settled the
// folder, it finds the old folder or the new one, whole, and nothing else of
// it in the directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "folder_file.h"
#include "test_support.h"

using namespace tolmeris;
using namespace tolmeris::frame;

namespace {

using Listing = std::map<std::string, std::string>;

class FolderCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string directory() const { return dir_.path() + test::separator(); }

  // Two listings are equal only when the same names hold the same bytes, so a leftover file counts
  // as a difference just like a damaged one.
  Listing listing() {
    Listing files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      files[entry.path().filename().string()] = test::readFile(entry.path().string());
    }
    return files;
  }
  void restore(const Listing& files) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry.path());
    for (const auto& [name, bytes] : files) test::writeFile(dir_.file(name), bytes);
  }

  // The change runs once to count its operations and once more for each of them, so it must do the
  // same work on whichever file system it is given.
  struct Case {
    const char* name;
    std::vector<FolderText> start;  // empty with startMissing: no folder
    bool startMissing;
    std::function<FolderOutcome(FileSystem&)> change;
  };

  std::pair<int, int> matrix(const std::vector<Case>& cases) {
    int tried = 0, recovered = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      restore({{"Altro.car", encodeFolderFile("Altro", {"a"})}, {"Altro.t00", "resta"}});
      if (!c.startMissing) EXPECT_EQ(saveFolder(fs(), directory(), "Atti", c.start).status, FolderStatus::ok);
      const Listing before = listing();
      uint64_t operations = 0;
      {
        // A run without faults tells how many operations there are to stop at and gives the
        // listing of the finished change.
        FaultInjectingFileSystem counting(fs());
        EXPECT_EQ(c.change(counting).status, FolderStatus::ok);
        operations = counting.operations();
      }
      const Listing after = listing();
      // A change that altered nothing would make the comparison below pass at once.
      EXPECT_NE(after, before);
      for (uint64_t k = 1; k <= operations; ++k) {
        restore(before);
        {
          FaultInjectingFileSystem crashing(fs());
          crashing.losePowerOnCrash();
          crashing.crashAt(k);
          c.change(crashing);
        }
        ++tried;
        std::vector<FolderText> texts;
        // Called for its settling alone: the status may rightly be missing, after a deletion or a
        // first save that did not commit.
        readFolder(fs(), directory(), "Atti", &texts);
        const Listing now = listing();
        if (now == before || now == after) {
          ++recovered;
        } else {
          ADD_FAILURE() << "crash at " << k << " of " << operations << " left a mix";
        }
      }
    }
    return {tried, recovered};
  }

  test::TempDir dir_;
};

TEST_F(FolderCrash, EverySaveAndDeletionLeavesTheOldFolderOrTheNew) {
  const std::vector<FolderText> three = {{"Copia 1", "uno\r\n"}, {"Copia 2", "due"}, {"Copia 3", "tre"}};
  // The texts are captured by copy, since the parameter is gone when matrix calls the function.
  const auto save = [&](std::vector<FolderText> texts) {
    return [&, texts](FileSystem& f) { return saveFolder(f, directory(), "Atti", texts); };
  };
  // No folder and an empty one are different starts: the latter has an "Atti.car" of no bytes.
  // Fewer texts make the save remove "Atti.t01" and "Atti.t02"; more texts make it add "Atti.t03"
  // and "Atti.t04".
  const std::vector<Case> cases = {
      {"first save", {}, true, save(three)},
      {"same count, new texts", three, false, save({{"A", "1"}, {"B", "2"}, {"C", "3"}})},
      {"more texts", three, false, save({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", ""}})},
      {"fewer texts", three, false, save({{"Copia 2", "due, cambiato"}})},
      {"emptied", three, false, save({})},
      {"from empty", {}, false, save(three)},
      {"deleted", three, false, [&](FileSystem& f) { return deleteFolder(f, directory(), "Atti"); }},
  };
  const auto [tried, recovered] = matrix(cases);
  std::printf("folder save crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  // With no crash points at all, 0 recovered would equal 0 tried; the floor of 40 rules that out.
  EXPECT_GT(tried, 40);
}

}  // namespace
