// Permissions: how long the administration's steps and a login's read of
// the permissions file take for a large installation, through the same code
// as the dialogs (the work copy's copy-in and list of profiles, a profile
// loaded, changed and written, the save beside the file and the move), and
// how long the database information takes to read its figures.
//
//   permissions_bench [profiles, default 500] [databases, default 50] [hidden fields, default 20]
//
// Targets (under Wine): the administration opens and saves in under 300 ms
// each, a login reads the file in under 20 ms, and the information of 200
// databases is read in under 1 s.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "administration.h"
#include "bench_timing.h"
#include "database_information.h"
#include "permissions_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"

using namespace tolmeris;
using namespace tolmeris::permissions;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

int main(int argc, char** argv) {
  const int profiles = argc > 1 ? std::atoi(argv[1]) : 500;
  const int databases = argc > 2 ? std::atoi(argv[2]) : 50;
  const int hidden = argc > 3 ? std::atoi(argv[3]) : 20;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "permissions_bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / kFileName).string();
  FileSystem& fs = platformFileSystem();

  std::vector<FileRecord> records;
  for (int p = 0; p < profiles; ++p) {
    ProfileEntry profileEntry{"utente" + std::to_string(p), "pw" + std::to_string(p), {}};
    for (int d = 0; d < databases; ++d) {
      DatabaseEntry db;
      db.name = "Archivio" + std::to_string(d);
      db.rights = {1, 0, 1, 0, 1, 0};
      for (int f = 0; f < hidden; ++f) db.fields.push_back({"Campo" + std::to_string(f), uint8_t(f % 2 + 1)});
      profileEntry.databases.push_back(std::move(db));
    }
    records.push_back({std::move(profileEntry), true});
  }
  const std::string file = *buildPermissionsFile(records);
  {
    auto out = fs.open(path, OpenMode::createAlways);
    out->write(0, file.data(), file.size());
  }
  std::printf("permissions file: %d profiles x %d databases x %d fields = %zu bytes\n", profiles, databases, hidden,
              file.size());

  std::vector<double> opens, saves, logins;
  for (int run = 0; run < 5; ++run) {
    auto t = Clock::now();
    std::unique_ptr<WorkCopy> copy;
    if (WorkCopy::open(fs, path, &copy) != AdminResult::ok) return 1;
    const size_t listed = copy->liveNames().size();
    opens.push_back(ms(t));
    if (listed != size_t(profiles)) return 1;
    // A profile loaded, one database's rights changed, written, saved.
    const std::string name = "utente" + std::to_string(run * 7 % profiles);
    std::optional<ProfileEditor> editor = copy->load(name);
    if (!editor) return 1;
    editor->registerRights("Archivio0", {1, 1, 1, 1, 1, 1}, true);
    t = Clock::now();
    if (copy->writeProfile(editor->toEntry()) != AdminResult::ok || copy->save(fs) != AdminResult::ok) return 1;
    saves.push_back(ms(t));
    copy.reset();
    // A login: the whole file read and walked for one profile.
    t = Clock::now();
    std::string bytes;
    if (!readWholeFile(fs, path, &bytes)) return 1;
    const PermissionsFile walked =
        readPermissionsFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &name);
    if (!walked.find(name) || walked.find(name)->databases.size() != size_t(databases)) return 1;
    logins.push_back(ms(t));
  }
  bench::report("administration opens", opens);
  bench::report("profile written and saved", saves);
  bench::report("login reads the file", logins);

  // The database information of 200 databases: each definition's first bytes.
  std::vector<std::string> definitions;
  for (int d = 1; d <= 200; ++d) {
    const std::string name = (folder / ("fdef" + std::to_string(d) + ".def")).string();
    std::string bytes(4096, '\0');
    bytes.replace(70, 8, "14/12/26");
    auto out = fs.open(name, OpenMode::createAlways);
    out->write(0, bytes.data(), bytes.size());
    definitions.push_back(name);
  }
  std::vector<double> infos;
  for (int run = 0; run < 5; ++run) {
    const auto t = Clock::now();
    int64_t total = 0;
    for (const std::string& name : definitions) {
      std::string bytes;
      if (!readWholeFile(fs, name, &bytes)) return 1;
      total += frame::readDatabaseInformation({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}).total;
    }
    infos.push_back(ms(t));
    if (total != 0) return 1;
  }
  bench::report("information of 200 databases", infos);
  std::filesystem::remove_all(folder);
  return 0;
}
