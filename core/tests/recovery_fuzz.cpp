// Feeds arbitrary journals to the repair of a small indexed database: the
// repair never reads or writes outside its buffers, and an undo that it
// refuses leaves every file of the database as it was.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "database_builder.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

using namespace tolmeris;

namespace {

// The database is built on disk once and its files are kept in memory, so that each input can
// start from the same bytes without building the indexes again.
struct Fixture {
  std::string folder;
  std::map<std::string, std::string> files;

  Fixture() {
    // The process number keeps fuzzers that run side by side out of each other's folders.
    const std::string root = std::filesystem::temp_directory_path().string() + "/tolmeris_recovery_fuzz_" +
                             std::to_string(static_cast<long>(::getpid()));
    std::filesystem::remove_all(root);
    test::FixtureDatabase db;
    db.fields = test::standardFields();
    const std::vector<std::vector<std::string>> texts = {{"legge sul lavoro", "12", "01012020"},
                                                         {"decreto sul bilancio", "13", "02022021"}};
    for (const auto& t : texts) db.records.push_back({t, false});
    test::writeFixtureDatabase(root, db);
    folder = root + "/tolm_001/";
    definition::Definition d = test::fixtureDefinition(db);
    d.setOptionByte(definition::kWordPositions, 1);
    test::writeFile(folder + "fdef.def", definition::writeDefinition(d));
    test::writeFixtureIndexes(test::platformFileSystem(), folder, d, texts);
    // Read only after the indexes are written, so that they belong to the copy too.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      files[e.path().filename().string()] = test::readFile(e.path().string());
    }
    // The mark is blanked in the copy, so every reset lays down a database that needs repair.
    files["fdef.def"][0] = ' ';
  }
  // The folder is emptied first, so files that a replay created do not reach the next input.
  void reset() {
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : files) test::writeFile(folder + name, bytes);
  }
  // The definition and the journal are exempt from the comparison. Files added by the replay are
  // not noticed, only lost or changed ones.
  bool unchanged() {
    for (const auto& [name, bytes] : files) {
      if (name == "fdef.def" || name == journal::kFileName) continue;
      if (!std::filesystem::exists(folder + name) || test::readFile(folder + name) != bytes) return false;
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  fixture.reset();
  const std::string journal(reinterpret_cast<const char*>(data), size);
  // Written after the reset, which would otherwise remove it.
  test::writeFile(fixture.folder + journal::kFileName, journal);
  FileSystem& fs = test::platformFileSystem();
  recovery::Outcome outcome;
  {
    // Opened without sharing, and closed at the end of this block before the next reset deletes
    // the file.
    auto def = fs.open(fixture.folder + "fdef.def", OpenMode::readWrite, Share::none);
    recovery::Database db{fs, fixture.folder, *def, 1, 1252};
    outcome = recovery::replay(db, [](const char*, const std::string&) {});
  }
  // Decoded from the input, not from the file, which the replay may have changed. The first record
  // decides whether this is an undo.
  const auto records = journal::decodeJournal({data, size});
  const bool undo = !records.empty() && !recovery::isRestructuring(records[0].operation) &&
                    !recovery::isReorganisation(records[0].operation);
  // The trap ends the process, which the fuzzer reports as a crash together with the input.
  if (undo && outcome == recovery::Outcome::failed && !fixture.unchanged()) __builtin_trap();
  return 0;
}
