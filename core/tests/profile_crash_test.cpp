// Stops every change of the saved-search file at each of its file operations
// in turn, with a power loss, and with a write that puts down half its bytes:
// the file must then list the searches of before or after the change (a
// relabel may also leave both records, never neither), and a save made after
// the stop must be listed behind them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "test_support.h"
#include "tolmeris/profile_file.h"

using namespace tolmeris;
using namespace tolmeris::profiles;

namespace {

SavedSearch saved(const std::string& label, const std::string& shown = "Q") {
  SavedSearch s;
  s.database = "Archivio";
  s.label = label;
  s.shown = shown;
  s.engine = "TXT=" + shown;
  return s;
}

using Labels = std::vector<std::string>;

class ProfileCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string path() const { return dir_.file(kProfileFile); }

  Labels labels() {
    Walk w;
    const Outcome o = readProfiles(fs(), path(), &w);
    EXPECT_TRUE(o == Outcome::done || o == Outcome::missing);
    Labels out;
    // A record made of the bytes of two saves does not hold its own texts.
    for (const SavedSearch& s : listed(w)) out.push_back(s.engine == "TXT=" + s.shown ? s.label : "garbled");
    return out;
  }
  // The file of `names`, then `tail`'s bytes as a stop in an earlier save left them.
  void start(const Labels& names, const std::string& tail = "") {
    fs().remove(path());
    for (const std::string& l : names) ASSERT_EQ(appendProfile(fs(), path(), saved(l)), Outcome::done);
    if (!tail.empty()) test::writeFile(path(), test::readFile(path()) + tail);
  }

  test::TempDir dir_;
};

TEST_F(ProfileCrash, EveryStopLeavesBeforeOrAfter) {
  using Change = std::function<Outcome(FileSystem&, const std::string&)>;
  struct Case {
    const char* name;
    Labels saved;
    Change change;
    Labels after;
    Labels between;  // also accepted: both records of a relabel
    std::string tail = "";
  };
  // A torn tail whose bytes would complete the first half of a longer save.
  std::string tail(300, '\0');
  tail[0] = 1;
  tail[81] = tail[82] = '\xFF';
  tail[83 + 101] = 3;
  const SavedSearch longer = saved("n", std::string(100, 's'));
  const std::vector<Case> cases = {
      {"first save", {}, [](FileSystem& f, const std::string& p) { return appendProfile(f, p, saved("n")); },
       {"n"}, {}},
      {"save", {"a", "b"}, [](FileSystem& f, const std::string& p) { return appendProfile(f, p, saved("n")); },
       {"a", "b", "n"}, {}},
      {"withdrawal", {"a", "b"},
       [](FileSystem& f, const std::string& p) { return withdrawProfile(f, p, saved("a")); }, {"b"}, {}},
      {"relabel", {"a", "b"},
       [](FileSystem& f, const std::string& p) { return relabelProfile(f, p, saved("a"), saved("n")); },
       {"b", "n"}, {"a", "b", "n"}},
      {"save over a torn tail", {"a"},
       [&](FileSystem& f, const std::string& p) { return appendProfile(f, p, longer); }, {"a", "n"}, {}, tail},
  };
  int tried = 0, recovered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.saved, c.tail);
    const Labels before = labels();
    uint64_t operations = 0;
    {
      FaultInjectingFileSystem counting(fs());
      ASSERT_EQ(c.change(counting, path()), Outcome::done);
      operations = counting.operations();
    }
    ASSERT_EQ(labels(), c.after);
    // A crash at each operation, then a half write at each write.
    for (int halfWrites = 0; halfWrites < 2; ++halfWrites) {
      for (uint64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE((halfWrites ? "half write " : "crash at ") + std::to_string(k));
        start(c.saved, c.tail);
        {
          FaultInjectingFileSystem stopping(fs());
          if (halfWrites) {
            stopping.halfWriteAt(k);
          } else {
            stopping.losePowerOnCrash();
            stopping.crashAt(k);
          }
          c.change(stopping, path());
        }
        ++tried;
        const Labels got = labels();
        const bool whole = got == before || got == c.after || (!c.between.empty() && got == c.between);
        // What the stop left behind takes a further save without hiding it.
        ASSERT_EQ(appendProfile(fs(), path(), saved("poi")), Outcome::done);
        Labels expected = got;
        expected.push_back("poi");
        if (whole && labels() == expected)
          ++recovered;
        else
          ADD_FAILURE() << "left an unsound file";
      }
    }
  }
  std::printf("saved-search crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  EXPECT_GT(tried, 10);
}

}  // namespace
