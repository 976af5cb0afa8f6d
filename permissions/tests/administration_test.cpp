// The administration of the permissions file: the profile editor's chain,
// the work copy and its save, and what a crash at any step leaves.
#include "administration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "forwarding_file_system.h"
#include "permissions_fixture.h"
#include "test_support.h"

namespace tolmeris::permissions {
namespace {

using test::database;
using test::profile;

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::array<uint8_t, kRightCount> rights(const std::string& text) {
  return database("x", text).rights;
}

// Files opened with no sharing cannot be opened again until they close, as
// on Windows (the POSIX files of the native tests do not refuse).
class SharingFileSystem : public test::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    if (held_.count(path)) {
      if (error) *error = FileError::busy;
      return nullptr;
    }
    auto file = ForwardingFileSystem::open(path, mode, share, error);
    if (!file || share != Share::none) return file;
    held_[path] = 1;
    return std::make_unique<Held>(std::move(file), [this, path] { held_.erase(path); });
  }
  // Runs `beforeRemove` (when set) as each removal begins: what another
  // machine does at that moment.
  bool remove(const std::string& path) override {
    if (beforeRemove) beforeRemove(path);
    return ForwardingFileSystem::remove(path);
  }
  std::function<void(const std::string&)> beforeRemove;

 private:
  class Held : public File {
   public:
    Held(std::unique_ptr<File> inner, std::function<void()> release)
        : inner_(std::move(inner)), release_(std::move(release)) {}
    ~Held() override { release_(); }
    bool read(uint64_t o, void* d, size_t s, size_t* g) override { return inner_->read(o, d, s, g); }
    bool write(uint64_t o, const void* d, size_t s) override { return inner_->write(o, d, s); }
    bool size(uint64_t* out) override { return inner_->size(out); }
    bool truncate(uint64_t s) override { return inner_->truncate(s); }
    bool flush() override { return inner_->flush(); }

   private:
    std::unique_ptr<File> inner_;
    std::function<void()> release_;
  };
  std::map<std::string, int> held_;
};

// A record as another writer may have left it, byte for byte: rights and
// modes as given, names as given (empty ones too).
struct RawField {
  std::string name;
  uint8_t mode;
};
struct RawDatabase {
  std::string name;
  std::array<uint8_t, kRightCount> rights;
  std::vector<RawField> fields;
};
std::string rawRecord(const std::string& name, const std::string& password, const std::vector<RawDatabase>& dbs) {
  auto padded = [](std::string text, size_t width) {
    text.resize(width, '\0');
    return text;
  };
  auto word = [](size_t n) { return std::string{char(n & 0xFF), char(n >> 8)}; };
  std::string r = padded(name, kProfileNameWidth) + padded(password, kPasswordWidth) + word(dbs.size());
  for (const RawDatabase& db : dbs) {
    r += padded(db.name, kDatabaseNameWidth);
    for (uint8_t right : db.rights) r += char(right);
    r += std::string(24, '\0') + word(db.fields.size());
    for (const RawField& f : db.fields) r += padded(f.name, kFieldNameWidth) + char(f.mode);
  }
  return r;
}

// ---- The profile being edited

TEST(ProfileEditor, ChainEdgeTable) {
  // A then B before "Registra": A leaves the list, only B is pending.
  ProfileEditor e("rossi", "", {});
  EXPECT_TRUE(e.choose("A"));
  EXPECT_TRUE(e.choose("B"));
  EXPECT_EQ(e.listedNames(), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(e.isPending("B"));
  EXPECT_EQ(e.registeredCount(), 0);
  EXPECT_TRUE(e.toEntry().databases.empty()) << "the pending node is never written";

  EXPECT_EQ(e.registerRights("B", rights("100000"), false), ProfileEditor::RegisterResult::stored);
  EXPECT_FALSE(e.choose("B")) << "a database listed already";
  EXPECT_EQ(e.registerRights("", rights("1"), true), ProfileEditor::RegisterResult::nothingSelected);
  // A registered database asks before its rights are replaced; No keeps them.
  EXPECT_EQ(e.registerRights("B", rights("111111"), false), ProfileEditor::RegisterResult::needsConfirmation);
  EXPECT_EQ(e.toEntry().databases, (std::vector<DatabaseEntry>{database("B", "100000")}));
  EXPECT_EQ(e.registerRights("B", rights("010000"), true), ProfileEditor::RegisterResult::stored);
  EXPECT_EQ(e.toEntry().databases, (std::vector<DatabaseEntry>{database("B", "010000")}));

  EXPECT_TRUE(e.choose("C"));
  EXPECT_EQ(e.listedNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(e.remove("C"));  // the pending choice is emptied
  EXPECT_EQ(e.listedNames(), (std::vector<std::string>{"B"}));
  EXPECT_TRUE(e.remove("B"));  // a registered one leaves the chain
  EXPECT_EQ(e.registeredCount(), 0);
  EXPECT_FALSE(e.remove("B"));
  EXPECT_TRUE(e.choose("B")) << "a removed database may be chosen again";
}

TEST(ProfileEditor, FieldModesTable) {
  using Modes = std::vector<std::pair<std::string, uint8_t>>;
  // One hidden field: exactly one entry, mode 2.
  EXPECT_EQ(*fieldEntriesFromModes({{"Titolo", 0}, {"Testo", 2}, {"Note", 0}}),
            (std::vector<FieldEntry>{{"Testo", 2}}));
  EXPECT_EQ(*fieldEntriesFromModes({{"Titolo", 0}, {"Note", 1}, {"Testo", 2}}),
            (std::vector<FieldEntry>{{"Note", 1}, {"Testo", 2}}));
  EXPECT_TRUE(fieldEntriesFromModes({{"Titolo", 0}})->empty()) << "every field active: no entry";
  // No field left active ("S071"): nothing to store.
  EXPECT_FALSE(fieldEntriesFromModes(Modes{{"Titolo", 1}, {"Testo", 2}}));
  EXPECT_FALSE(fieldEntriesFromModes(Modes{}));

  const DatabaseEntry db = database("Leggi", "1", {{"Note", 1}, {std::string(30, 'n'), 2}});
  EXPECT_EQ(storedFieldMode(db, "Note"), 1);
  EXPECT_EQ(storedFieldMode(db, "Titolo"), 0);
  EXPECT_EQ(storedFieldMode(db, std::string(30, 'n')), 2);
}

TEST(ProfileEditor, AdministratorPasswordTable) {
  const PermissionsFile none = readPermissionsFile(bytes(test::permissionsFile({profile("Mario", "m")})));
  const PermissionsFile own =
      readPermissionsFile(bytes(test::permissionsFile({profile(kAdministrator, "segreto20caratteri!!")})));
  struct Case {
    const PermissionsFile* file;
    std::string typed;
    bool matches;
  };
  const std::vector<Case> cases = {
      {&none, "BelmoRix", true},
      {&none, "belmorix", false},
      {&none, "", false},
      {&own, "BelmoRix", false},  // a record of its own replaces the built-in password
      {&own, "segreto20caratteri!!", true},
      {&own, "segreto20caratteri!!x", false},  // longer than the field: never the stored one
      {&own, "segreto20caratteri!!" + std::string(10, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(administratorPasswordMatches(*c.file, c.typed), c.matches);
  }
}

// ---- The work copy

class WorkCopyTest : public ::testing::Test {
 protected:
  FileSystem& fs_ = test::platformFileSystem();
  test::TempDir dir_;
  std::string path_ = dir_.file(kFileName);
  std::string work_ = dir_.file(kWorkFileName);
};

// A scripted administration leaves the file that the fixture writes for the
// same description.
TEST_F(WorkCopyTest, AScriptedSessionWritesTheFileOfItsDescription) {
  const std::vector<FileRecord> before = test::standardProfiles();
  test::writeFile(path_, test::permissionsFile(before));
  std::unique_ptr<WorkCopy> copy;
  ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
  // The work copy is held with no sharing while the administration lasts.
  EXPECT_EQ(copy->content(), test::permissionsFile(before));
  EXPECT_EQ(copy->liveNames(), (std::vector<std::string>{"Mario", "Anna", "Ospite"}));

  ASSERT_EQ(copy->insertProfile("rossi"), AdminResult::ok);
  std::optional<ProfileEditor> rossi = copy->load("rossi");
  ASSERT_TRUE(rossi);
  rossi->setPassword("r");
  ASSERT_TRUE(rossi->choose("Leggi"));
  ASSERT_EQ(rossi->registerRights("Leggi", rights("100000"), false), ProfileEditor::RegisterResult::stored);
  rossi->node("Leggi")->entry.fields = *fieldEntriesFromModes({{"Titolo", 0}, {"Testo", 2}});
  ASSERT_TRUE(rossi->choose("Sentenze"));  // chosen, never registered: not written
  ASSERT_EQ(copy->writeProfile(rossi->toEntry()), AdminResult::ok);
  // Anna edited and written back unchanged; Ospite deleted.
  std::optional<ProfileEditor> anna = copy->load("Anna");
  ASSERT_TRUE(anna);
  EXPECT_EQ(anna->password(), "20characterspassword");
  ASSERT_EQ(copy->writeProfile(anna->toEntry()), AdminResult::ok);
  ASSERT_EQ(copy->markDeleted("Ospite"), AdminResult::ok);
  // The Administrator's own password.
  std::optional<ProfileEditor> admin = copy->load(kAdministrator);
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->password(), kBuiltInPassword);
  admin->setPassword("capo");
  ASSERT_EQ(copy->writeProfile(admin->toEntry()), AdminResult::ok);
  EXPECT_EQ(test::readFile(path_), test::permissionsFile(before)) << "nothing changes before the save";
  ASSERT_EQ(copy->save(fs_), AdminResult::ok);

  std::vector<FileRecord> after = before;
  after[2].live = false;  // Anna
  after[3].live = false;  // Ospite
  after.push_back(profile("rossi", "", {}, false));
  after.push_back(profile("rossi", "r", {database("Leggi", "100000", {{"Testo", 2}})}));
  after.push_back(
      profile("Anna", "20characterspassword", {database("Leggi", "111111"), database("Sentenze", "000100")}));
  after.push_back(profile(kAdministrator, "capo"));
  EXPECT_EQ(test::readFile(path_), test::permissionsFile(after));
  EXPECT_FALSE(fs_.exists(dir_.file(kSaveFileName)));
  copy->close();
  EXPECT_EQ(test::readFile(work_), "") << "the work copy is left empty";
  EXPECT_FALSE(copy->load("Nessuno"));
}

// A profile stored under a name with trailing blanks (as the list shows it)
// is found by that name, edited and written under its name without them,
// its old record marked deleted; a typed name is never stored with them.
TEST_F(WorkCopyTest, AProfileStoredWithTrailingBlanksIsEditedUnderItsNameWithout) {
  test::writeFile(path_, test::permissionsFile({profile("rossi  ", "r"), profile("Mario", "m")}));
  std::unique_ptr<WorkCopy> copy;
  ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
  ASSERT_EQ(copy->liveNames(), (std::vector<std::string>{"rossi  ", "Mario"}));
  EXPECT_FALSE(copy->load("rossi")) << "no record of the name without blanks";
  std::optional<ProfileEditor> rossi = copy->load("rossi  ");
  ASSERT_TRUE(rossi);
  EXPECT_EQ(rossi->name(), "rossi");
  EXPECT_EQ(rossi->storedName(), "rossi  ");
  EXPECT_EQ(rossi->password(), "r");
  ASSERT_TRUE(rossi->choose("Leggi"));
  ASSERT_EQ(rossi->registerRights("Leggi", rights("100000"), false), ProfileEditor::RegisterResult::stored);
  ASSERT_EQ(copy->writeProfile(rossi->toEntry(), rossi->storedName()), AdminResult::ok);
  EXPECT_EQ(copy->liveNames(), (std::vector<std::string>{"Mario", "rossi"}));
  ASSERT_EQ(copy->save(fs_), AdminResult::ok);
  EXPECT_EQ(test::readFile(path_), test::permissionsFile({profile("rossi  ", "r", {}, false), profile("Mario", "m"),
                                                          profile("rossi", "r", {database("Leggi", "100000")})}));
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"bianchi ", "bianchi"}, {"  verdi   ", "  verdi"}, {"   ", ""}, {"neri", "neri"}};
  for (const auto& [text, stored] : typed) EXPECT_EQ(withoutTrailingBlanks(text), stored) << "[" << text << "]";
}

// Whatever a stored record holds that the format's writer refuses is left
// out on loading, so that every loaded profile can be written back.
TEST_F(WorkCopyTest, AStoredRecordIsLoadedAsOneThatCanBeWrittenBack) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<RawDatabase> stored;
    std::vector<DatabaseEntry> loaded;
  };
  const std::vector<Case> cases = {
      {"a right is granted only by the byte 1",
       "rossi",
       {{"Leggi", {1, 2, 0, 0xFF, 1, 0}, {}}},
       {database("Leggi", "100010")}},
      {"field entries of another mode or no name are dropped",
       "rossi",
       {{"Leggi", {1, 0, 0, 0, 0, 0}, {{"Titolo", 2}, {"Note", 0}, {"Data", 3}, {"Testo", 1}, {"", 2}}}},
       {database("Leggi", "100000", {{"Titolo", 2}, {"Testo", 1}})}},
      {"a database entry with no name is dropped",
       "rossi",
       {{"", {1, 1, 1, 1, 1, 1}, {{"Titolo", 2}}}, {"Sentenze", {0, 0, 0, 1, 0, 0}, {}}},
       {database("Sentenze", "000100")}},
      {"the Administrator's databases mean nothing", kAdministrator, {{"Leggi", {1, 0, 0, 0, 0, 0}, {}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs_.remove(work_);
    test::writeFile(path_, permissionsHeader() + rawRecord(c.name, "pw", c.stored));
    std::unique_ptr<WorkCopy> copy;
    ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
    std::optional<ProfileEditor> editor = copy->load(c.name);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toEntry().databases, c.loaded);
    ASSERT_EQ(copy->writeProfile(editor->toEntry(), editor->storedName()), AdminResult::ok);
    ASSERT_EQ(copy->save(fs_), AdminResult::ok);
    const std::string now = test::readFile(path_);
    const std::string wanted = c.name;
    const PermissionsFile read = readPermissionsFile(bytes(now), &wanted);
    ASSERT_FALSE(read.damaged());
    ASSERT_TRUE(read.find(c.name));
    EXPECT_EQ(read.find(c.name)->databases, c.loaded);
  }
}

// The work copy that cannot be created is named as the file that failed,
// and nothing else is touched.
TEST_F(WorkCopyTest, AWorkCopyThatCannotBeCreatedIsNamedAsSuch) {
  ASSERT_TRUE(fs_.makeDirectory(work_));
  std::unique_ptr<WorkCopy> copy;
  EXPECT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::cannotOpenWorkCopy);
  EXPECT_FALSE(fs_.exists(path_)) << "a missing file is not created";
  const std::string before = test::permissionsFile(test::standardProfiles());
  test::writeFile(path_, before);
  EXPECT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::cannotOpenWorkCopy);
  EXPECT_EQ(resetPermissions(fs_, path_), AdminResult::cannotOpenWorkCopy);
  EXPECT_EQ(test::readFile(path_), before);
}

TEST_F(WorkCopyTest, AMissingFileIsCreatedWithItsHeader) {
  std::unique_ptr<WorkCopy> copy;
  ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
  EXPECT_EQ(test::readFile(path_), permissionsHeader());
  EXPECT_TRUE(copy->liveNames().empty());
  ASSERT_EQ(copy->insertProfile("rossi"), AdminResult::ok);
  EXPECT_EQ(copy->insertProfile(std::string(31, 'x')), AdminResult::invalidProfile);
  ASSERT_EQ(copy->save(fs_), AdminResult::ok);
  // A second save from the same administration goes on from the first.
  ASSERT_EQ(copy->insertProfile("bianchi"), AdminResult::ok);
  ASSERT_EQ(copy->save(fs_), AdminResult::ok);
  EXPECT_EQ(test::readFile(path_), test::permissionsFile({profile("rossi", ""), profile("bianchi", "")}));
}

TEST_F(WorkCopyTest, ASecondAdministrationIsRefusedWhileTheFirstIsOpen) {
  test::writeFile(path_, test::permissionsFile(test::standardProfiles()));
  SharingFileSystem sharing(fs_);
  std::unique_ptr<WorkCopy> first, second;
  ASSERT_EQ(WorkCopy::open(sharing, path_, &first), AdminResult::ok);
  EXPECT_EQ(WorkCopy::open(sharing, path_, &second), AdminResult::busy);
  EXPECT_FALSE(second);
  // Nor does a single profile's store get past the held work copy.
  EXPECT_EQ(storeProfile(sharing, path_, {"Luca", "", {}}), WriteResult::busy);
  first.reset();
  EXPECT_EQ(WorkCopy::open(sharing, path_, &second), AdminResult::ok);
}

// The file changed since the copy-in (another administration saved, it was
// deleted by hand; a reset waits for the administration to end): the save
// writes nothing and leaves the file as it is.
TEST_F(WorkCopyTest, AFileChangedSinceTheCopyInIsLeftUntouched) {
  const std::string before = test::permissionsFile(test::standardProfiles());
  const std::string other = test::permissionsFile({profile("Luca", "l")});
  for (const std::string& meanwhile : {other, before + std::string(52, '\0'), std::string()}) {
    test::writeFile(path_, before);
    std::unique_ptr<WorkCopy> copy;
    ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
    ASSERT_EQ(copy->insertProfile("rossi"), AdminResult::ok);
    if (meanwhile.empty())
      ASSERT_TRUE(fs_.remove(path_));
    else
      test::writeFile(path_, meanwhile);
    EXPECT_EQ(copy->save(fs_), AdminResult::changed);
    EXPECT_EQ(fs_.exists(path_) ? test::readFile(path_) : std::string(), meanwhile);
  }
}

// A move that another user's login refuses (the file held open) leaves the
// old file; the administration may save again once it is let go.
TEST_F(WorkCopyTest, ARefusedMoveLeavesTheOldFile) {
  const std::string before = test::permissionsFile(test::standardProfiles());
  test::writeFile(path_, before);
  std::unique_ptr<WorkCopy> copy;
  ASSERT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::ok);
  ASSERT_EQ(copy->insertProfile("rossi"), AdminResult::ok);
  {
    FaultInjectingFileSystem holding(fs_);
    holding.hold(path_);
    EXPECT_EQ(copy->save(holding), AdminResult::writeFailed);
  }
  EXPECT_EQ(test::readFile(path_), before);
  EXPECT_FALSE(fs_.exists(dir_.file(kSaveFileName))) << "no copy of the passwords is left beside";
  ASSERT_EQ(copy->save(fs_), AdminResult::ok);
  EXPECT_EQ(test::readFile(path_), before + *encodeProfile({"rossi", "", {}}));
}

TEST_F(WorkCopyTest, ADamagedFileIsRefusedAndLeftAsItIs) {
  const std::string whole = test::permissionsFile(test::standardProfiles());
  for (const std::string& damaged : {whole.substr(0, whole.size() - 3), std::string(100, 'x')}) {
    test::writeFile(path_, damaged);
    std::unique_ptr<WorkCopy> copy;
    EXPECT_EQ(WorkCopy::open(fs_, path_, &copy), AdminResult::damaged);
    EXPECT_EQ(test::readFile(path_), damaged);
  }
}

// A reset and an administration never overlap: a reset meets an open
// administration busy and deletes nothing (so the administration's save
// cannot bring the permissions back after it), and while a reset deletes
// the file no administration begins. A save cut short left its content,
// passwords in clear, beside the file: the reset removes it.
TEST_F(WorkCopyTest, AResetAndAnAdministrationAreOneAtATime) {
  const std::string before = test::permissionsFile(test::standardProfiles());
  const std::string save = dir_.file(kSaveFileName);
  test::writeFile(path_, before);
  SharingFileSystem sharing(fs_);
  std::unique_ptr<WorkCopy> copy;
  ASSERT_EQ(WorkCopy::open(sharing, path_, &copy), AdminResult::ok);
  ASSERT_EQ(copy->insertProfile("rossi"), AdminResult::ok);
  EXPECT_EQ(resetPermissions(sharing, path_), AdminResult::busy);
  EXPECT_EQ(test::readFile(path_), before) << "nothing deleted";
  ASSERT_EQ(copy->save(sharing), AdminResult::ok);
  copy.reset();
  EXPECT_EQ(test::readFile(path_), before + *encodeProfile({"rossi", "", {}}));

  test::writeFile(save, "passwords of a save cut short");
  AdminResult meanwhile = AdminResult::ok;
  int removals = 0;
  sharing.beforeRemove = [&](const std::string& removed) {
    if (removed != path_) return;
    ++removals;
    std::unique_ptr<WorkCopy> other;
    meanwhile = WorkCopy::open(sharing, path_, &other);
  };
  EXPECT_EQ(resetPermissions(sharing, path_), AdminResult::ok);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(meanwhile, AdminResult::busy) << "an administration begun while the reset deletes";
  EXPECT_FALSE(fs_.exists(path_));
  EXPECT_FALSE(fs_.exists(save));
  EXPECT_FALSE(fs_.exists(work_));
  sharing.beforeRemove = nullptr;
  ASSERT_EQ(WorkCopy::open(sharing, path_, &copy), AdminResult::ok) << "after the reset, one begins";
  EXPECT_EQ(test::readFile(path_), permissionsHeader());
}

TEST_F(WorkCopyTest, AResetDeletesTheFileAndTheWorkCopy) {
  test::writeFile(path_, test::permissionsFile(test::standardProfiles()));
  test::writeFile(work_, "old passwords");
  EXPECT_EQ(resetPermissions(fs_, path_), AdminResult::ok);
  EXPECT_FALSE(fs_.exists(path_));
  EXPECT_FALSE(fs_.exists(work_));
  EXPECT_EQ(resetPermissions(fs_, path_), AdminResult::ok) << "nothing to delete is done";
  // A file that cannot be deleted (held by another user's login) is no reset.
  test::writeFile(path_, "x");
  FaultInjectingFileSystem holding(fs_);
  holding.hold(path_);
  EXPECT_EQ(resetPermissions(holding, path_), AdminResult::writeFailed);
  EXPECT_EQ(test::readFile(path_), "x");
}

// A crash, a failure or a power loss at any changing step of an
// administration (the copy-in, the edits, the save) or of a reset leaves
// the permissions file old or new, whole, and a login reads it.
TEST_F(WorkCopyTest, CrashMatrixOfASaveAndAReset) {
  const std::string before = test::permissionsFile(test::standardProfiles());
  struct Road {
    const char* name;
    bool startMissing;
    std::function<void(FileSystem&)> run;
    bool saveLeftBeside = false;  // a save cut short left its content beside the file
  };
  auto administration = [this](FileSystem& fs) {
    std::unique_ptr<WorkCopy> copy;
    if (WorkCopy::open(fs, path_, &copy) != AdminResult::ok) return;
    if (copy->insertProfile("rossi") != AdminResult::ok) return;
    std::optional<ProfileEditor> rossi = copy->load("rossi");
    if (!rossi) return;
    rossi->choose("Leggi");
    rossi->registerRights("Leggi", rights("100000"), false);
    if (copy->writeProfile(rossi->toEntry()) != AdminResult::ok) return;
    if (copy->markDeleted("Anna") != AdminResult::ok) return;
    copy->save(fs);
  };
  const std::vector<Road> roads = {
      {"save", false, administration},
      {"save of a new file", true, administration},
      {"reset", false, [this](FileSystem& fs) { resetPermissions(fs, path_); }, true},
  };
  const std::string save = dir_.file(kSaveFileName);
  int tried = 0, recovered = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    auto start = [&] {
      fs_.remove(work_);
      fs_.remove(save);
      if (road.saveLeftBeside) test::writeFile(save, before);
      if (road.startMissing)
        fs_.remove(path_);
      else
        test::writeFile(path_, before);
    };
    start();
    uint64_t operations = 0;
    {
      FaultInjectingFileSystem counting(fs_);
      road.run(counting);
      operations = counting.operations();
    }
    EXPECT_FALSE(fs_.exists(save)) << "no copy of the passwords is left beside";
    const bool goneAfter = !fs_.exists(path_);
    const std::string after = goneAfter ? std::string() : test::readFile(path_);
    const std::string old = road.startMissing ? std::string() : before;
    ASSERT_NE(after, old);
    for (uint64_t k = 1; k <= operations; ++k) {
      for (int fault = 0; fault < 3; ++fault) {
        SCOPED_TRACE(testing::Message() << "operation " << k << (fault == 0 ? " fails" : " crashes")
                                        << (fault == 2 ? " with the power" : ""));
        start();
        {
          FaultInjectingFileSystem faulty(fs_);
          if (fault == 0) faulty.failAt(k);
          if (fault > 0) faulty.crashAt(k);
          faulty.losePowerOnCrash(fault == 2);
          road.run(faulty);
        }
        ++tried;
        const bool present = fs_.exists(path_);
        const std::string now = present ? test::readFile(path_) : std::string();
        // The file may be missing only where it was or ends missing; any
        // file there is one a login reads whole (never "F003").
        const bool whole = !present || !readPermissionsFile(bytes(now)).damaged();
        if ((now == old || now == after || (road.startMissing && now == permissionsHeader())) && whole)
          ++recovered;
        else
          ADD_FAILURE() << "the file is neither the old one nor the new one";
      }
    }
  }
  std::printf("administration fault points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

}  // namespace
}  // namespace tolmeris::permissions
