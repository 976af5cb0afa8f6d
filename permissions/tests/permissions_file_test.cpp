// The permissions file: its byte layout, the bounded walk, the password
// compare and the writer that appends changed profiles.
#include "permissions_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "permissions_fixture.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::permissions {
namespace {

using test::database;
using test::profile;

// Checks the permissions file from its single bytes up to a store interrupted at any step. The
// first tests build files in memory and compare them, or what readPermissionsFile makes of them,
// with expected values; the StoreProfileTest cases work on a real file in a temporary folder.
// There a fault-injecting file system first counts the operations of a good store, then breaks a
// fresh store at each of them in turn. This helper hands a string to the reader as a view without
// a copy, so the string must outlive the use of the span.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(PermissionsFile, ByteLayout) {
  const std::string file = test::permissionsFile(
      {profile("Mario", "pw", {database("Leggi", "101101", {{"Note", 2}, {"Titolo", 1}}), database("B", "")})});
  // After the header come a 52-byte record head, Leggi with its two 31-byte field entries (52 + 62
  // = 114) and B with none (52), 730 bytes in all.
  ASSERT_EQ(file.size(), 512u + 52 + (52 + 2 * 31) + 52);
  // The 24 visible characters and one NUL make 25 bytes. The explicit length is needed because a
  // plain literal would end at the NUL; the 487 zero bytes checked next fill the header up to 512.
  EXPECT_EQ(file.substr(0, 25), std::string("Tolmeris Permission file\0", 25));
  EXPECT_EQ(file.substr(25, 487), std::string(487, '\0'));
  // A record head is 30 bytes of name, 20 of password and a 2-byte count of databases at offset
  // 50; the first database entry follows at 52.
  const char* r = file.data() + 512;
  EXPECT_EQ(std::string(r, 30), "Mario" + std::string(25, '\0'));
  EXPECT_EQ(std::string(r + 30, 20), "pw" + std::string(18, '\0'));
  EXPECT_EQ(unpackWord(r + 50), 2);
  const char* db = r + 52;
  EXPECT_EQ(std::string(db, 20), "Leggi" + std::string(15, '\0'));
  // The right of operation n is byte 19 + n: search, update, indexing, data entry, links, utilities.
  EXPECT_EQ(std::string(db + 20, 6), std::string("\1\0\1\1\0\1", 6));
  EXPECT_EQ(std::string(db + 26, 24), std::string(24, '\0'));
  // The count of field entries closes the 52-byte database entry: 20 for the name, 6 for the
  // rights, 24 zero bytes, 2 for the count.
  EXPECT_EQ(unpackWord(db + 50), 2);
  EXPECT_EQ(std::string(db + 52, 31), "Note" + std::string(26, '\0') + "\2");
  // The second field entry starts at 52 + 31 = 83, and its mode is the last of its 31 bytes, at
  // 113: the 1 given for Titolo.
  EXPECT_EQ(db[52 + 31 + 30], 1);
  for (int code = 1; code <= 6; ++code) EXPECT_EQ(storedRightOffset(code), size_t(19 + code));
  EXPECT_FALSE(storedRightOffset(0));
  EXPECT_FALSE(storedRightOffset(7));
}

TEST(PermissionsFile, RoundTripsFullWidthTexts) {
  // Every text fills its field to the last byte, 30, 20, 20 and 30, so none has a NUL behind it. A
  // reader that looked for a terminator would run into the next field.
  const std::string name30(30, 'N');
  const std::string password20 = "abcdefghij0123456789";
  const std::string db20(20, 'D');
  const std::string field30(30, 'F');
  const std::string file =
      test::permissionsFile({profile(name30, password20, {database(db20, "010010", {{field30, 2}})})});
  const PermissionsFile read = readPermissionsFile(bytes(file));
  ASSERT_FALSE(read.damaged());
  const ProfileRecord* p = read.find(name30);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->password.matches(password20));
  ASSERT_EQ(p->databases.size(), 1u);
  EXPECT_EQ(p->databases[0].name, db20);
  EXPECT_EQ(p->databases[0].rights, (std::array<uint8_t, 6>{0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(p->databases[0].fields, (std::vector<FieldEntry>{{field30, 2}}));
}

TEST(PermissionsFile, WalkTable) {
  const std::string header = permissionsHeader();
  // substr(512) drops the header and leaves the bare record, so the cases can join records freely.
  // This one is 52 + 52 + 31 = 135 bytes long, Anna's 52 + 52 = 104.
  const std::string mario =
      test::permissionsFile({profile("Mario", "m", {database("Leggi", "1", {{"Note", 2}})})}).substr(512);
  const std::string anna = test::permissionsFile({profile("Anna", "a", {database("Leggi", "1")})}).substr(512);
  std::string deletedMario = mario;
  // Zeroing the first byte of the name is all that marks a record deleted. Its counts stay, so the
  // walk can still measure it and step to the next record.
  deletedMario[0] = '\0';
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> live;
    bool shortHeader;
    // The offset where the first incomplete record starts, not the point where the bytes run out.
    // 0 means no cut, which is unambiguous because records begin at 512 or later.
    uint64_t truncatedAt;
  };
  // With Mario's 135 bytes before the cut, truncatedAt is 512 + 135 = 647; with Anna's 104 it is
  // 616. Cutting 51 bytes into a head or a database entry leaves it one byte short, the tightest
  // case for the bounds check.
  const std::vector<Case> cases = {
      {"empty file", "", {}, true, 0},
      {"one byte short of the header", header.substr(0, 511), {}, true, 0},
      {"header only", header, {}, false, 0},
      {"only deleted records", header + deletedMario + deletedMario, {}, false, 0},
      {"deleted then live", header + deletedMario + mario + anna, {"Mario", "Anna"}, false, 0},
      {"cut in a record head", header + mario + anna.substr(0, 51), {"Mario"}, false, 512 + mario.size()},
      {"cut in a database entry", header + mario + anna.substr(0, 52 + 51), {"Mario"}, false, 512 + mario.size()},
      {"cut in the field entries",
       header + anna + mario.substr(0, mario.size() - 1),
       {"Anna"},
       false,
       512 + anna.size()},
      {"stray byte at the end", header + mario + std::string(1, 'x'), {"Mario"}, false, 512 + mario.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PermissionsFile read = readPermissionsFile(bytes(c.file));
    EXPECT_EQ(read.liveNames(), c.live);
    EXPECT_EQ(read.shortHeader, c.shortHeader);
    EXPECT_EQ(read.truncatedAt, c.truncatedAt);
    // A file counts as damaged for either reason, a short header or a cut record; deleted records
    // alone do not damage it.
    EXPECT_EQ(read.damaged(), c.shortHeader || c.truncatedAt != 0);
  }
}

TEST(PermissionsFile, FirstLiveRecordOfExactNameIsTheProfile) {
  const std::string file = test::permissionsFile({
      profile("Mario", "first", {}, false),
      profile("Mario", "second"),
      profile("Mario", "third"),
      profile("mario", "lower"),
  });
  const PermissionsFile read = readPermissionsFile(bytes(file));
  const ProfileRecord* p = read.find("Mario");
  ASSERT_TRUE(p);
  // The deleted first record has no databases and takes 52 bytes, so the match is the second
  // record, at 564. The third has the same name and is passed over because the first live one
  // wins.
  EXPECT_EQ(p->offset, 512u + 52);
  EXPECT_TRUE(p->password.matches("second"));
  EXPECT_TRUE(read.find("mario")->password.matches("lower"));
  EXPECT_FALSE(read.find("MARIO"));
  EXPECT_FALSE(read.find("Mari"));
}

TEST(PermissionsFile, PasswordCompareTable) {
  auto stored = [](const std::string& field) {
    std::string f = field;
    // A stored password is always the full 20 bytes, padded with NULs, whatever the length of the
    // text in the table.
    f.resize(kPasswordWidth, '\0');
    return StoredPassword(bytes(f));
  };
  const std::string twenty = "abcdefghij0123456789";
  std::string afterNul = "pw";
  // The NUL is added as a character, since appending the literal "pw\0junk" would stop at it.
  afterNul += '\0';
  afterNul += "junk";  // bytes after the NUL are not part of the password
  struct Case {
    const char* what;
    std::string field;
    std::string typed;
    bool match;
  };
  // The typed text has to agree in length as well as in bytes. "pw\0" equals the first three bytes
  // of the padded field and still fails, and 21 or 40 characters fail although their first 20 are
  // right.
  const std::vector<Case> cases = {
      {"equal", "rossi", "rossi", true},
      {"case counts", "rossi", "Rossi", false},
      {"prefix of the stored", "rossi", "ross", false},
      {"stored is a prefix", "ross", "rossi", false},
      {"empty matches empty", "", "", true},
      {"empty stored, typed text", "", "x", false},
      {"20 characters without a NUL", twenty, twenty, true},
      {"20 stored, 21 typed", twenty, twenty + "X", false},
      {"20 stored, 19 typed", twenty, twenty.substr(0, 19), false},
      {"bytes after the NUL ignored", afterNul, "pw", true},
      {"typed NUL matches nothing", "pw", std::string("pw\0", 3), false},
      {"long typed never cut to fit", twenty, twenty + twenty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.field).matches(c.typed), c.match);
  }
}

TEST(PermissionsFile, EncodeRefusesWhatDoesNotFit) {
  // The widths are those of the file: 30 for profile and field names, 20 for passwords and
  // database names. One character more is refused rather than cut, because a shortened name would
  // be a different one.
  const std::vector<std::pair<const char*, ProfileEntry>> bad = {
      {"empty name", {"", "", {}}},
      {"31-character name", {std::string(31, 'n'), "", {}}},
      {"21-character password", {"a", std::string(21, 'p'), {}}},
      {"NUL in the name", {std::string("a\0b", 3), "", {}}},
      {"21-character database", {"a", "", {database(std::string(21, 'd'), "1")}}},
      {"empty database name", {"a", "", {database("", "1")}}},
      {"field mode 0", {"a", "", {database("d", "1", {{"f", 0}})}}},
      {"field mode 3", {"a", "", {database("d", "1", {{"f", 3}})}}},
      {"31-character field", {"a", "", {database("d", "1", {{std::string(31, 'f'), 2}})}}},
      {"Administrator with databases", {"Administrator", "x", {database("d", "1")}}},
  };
  for (const auto& [what, profile] : bad) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(encodeProfile(profile));
  }
  DatabaseEntry twoRight = database("d", "1");
  // A right is stored as 0 or 1; any other value makes the whole profile unencodable.
  twoRight.rights[2] = 2;
  EXPECT_FALSE(encodeProfile({"a", "", {twoRight}}));
  // A new profile: its name and 22 zero bytes.
  EXPECT_EQ(*encodeProfile({"Nuovo", "", {}}), "Nuovo" + std::string(25 + 22, '\0'));
}

class StoreProfileTest : public ::testing::Test {
 protected:
  FileSystem& fs_ = test::platformFileSystem();
  test::TempDir dir_;
  // Must stay below dir_: members are initialised in the order of their declaration, and this one
  // asks dir_ for its path.
  std::string path_ = dir_.file(kFileName);
  PermissionsFile read() {
    std::string content;
    // EXPECT_TRUE and not ASSERT_TRUE, which returns without a value and so does not compile in a
    // function that has a result.
    EXPECT_TRUE(readWholeFile(fs_, path_, &content));
    return readPermissionsFile(bytes(content));
  }
};

TEST_F(StoreProfileTest, ChangesAppendAndMarkTheOldRecordDeleted) {
  ASSERT_EQ(createPermissionsFile(fs_, path_), WriteResult::ok);
  EXPECT_EQ(test::readFile(path_), permissionsHeader());
  EXPECT_EQ(createPermissionsFile(fs_, path_), WriteResult::cannotOpen);  // never over an existing file
  ASSERT_EQ(storeProfile(fs_, path_, {"Anna", "a", {}}), WriteResult::ok);
  for (const char* password : {"one", "two", "three", "four"}) {
    ASSERT_EQ(storeProfile(fs_, path_, {"Mario", password, {database("Leggi", "1")}}), WriteResult::ok);
  }
  const PermissionsFile file = read();
  ASSERT_FALSE(file.damaged());
  // One record for Anna and four for Mario: a change never reuses the space of the old record, so
  // the file grows with each store.
  ASSERT_EQ(file.records.size(), 5u);
  // The first version is written, then changed three times: three dead records, one live at the end.
  EXPECT_EQ(file.liveNames(), (std::vector<std::string>{"Anna", "Mario"}));
  // find() returns a pointer into file.records, so file has to stay alive while the result is
  // used.
  EXPECT_EQ(file.find("Mario"), &file.records.back());
  EXPECT_TRUE(file.find("Mario")->password.matches("four"));
  EXPECT_EQ(file.records[1].name, "");  // a deleted record keeps all but its first byte
  EXPECT_EQ(file.records[1].databases.size(), 1u);
  EXPECT_EQ(storeProfile(fs_, path_, {std::string(31, 'x'), "", {}}), WriteResult::invalidProfile);
}

TEST_F(StoreProfileTest, RefusesADamagedOrMissingFile) {
  // Storing does not create the file; that is left to createPermissionsFile.
  EXPECT_EQ(storeProfile(fs_, path_, {"Anna", "a", {}}), WriteResult::cannotOpen);
  test::writeFile(path_, permissionsHeader() + std::string(10, 'x'));
  EXPECT_EQ(storeProfile(fs_, path_, {"Anna", "a", {}}), WriteResult::damaged);
  // 512 + 10 bytes, as written: the refusal comes before anything is appended behind the stray
  // bytes.
  EXPECT_EQ(test::readFile(path_).size(), 522u);
}

TEST_F(StoreProfileTest, AFailureAtAnyStepLeavesTheOldOrTheNewProfile) {
  const std::string before = test::permissionsFile({profile("Mario", "old", {database("Leggi", "1")})});
  uint64_t operations = 0;
  {
    test::writeFile(path_, before);
    // With no fault set this wrapper only counts. The number holds for the runs below because each
    // of them starts from the same bytes and stores the same profile.
    FaultInjectingFileSystem counting(fs_);
    ASSERT_EQ(storeProfile(counting, path_, {"Mario", "new", {}}), WriteResult::ok);
    operations = counting.operations();
  }
  // With a count of 0 the loop would test nothing and still pass.
  ASSERT_GT(operations, 0u);
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool crash : {false, true}) {
      SCOPED_TRACE(testing::Message() << "operation " << k << (crash ? " crash" : " fails"));
      test::writeFile(path_, before);
      {
        FaultInjectingFileSystem faulty(fs_);
        if (crash)
          faulty.crashAt(k);
        else
          faulty.failAt(k);
        // No operation may fail unnoticed: wherever the fault lies, the caller must not be told
        // ok.
        EXPECT_NE(storeProfile(faulty, path_, {"Mario", "new", {}}), WriteResult::ok);
      }
      const PermissionsFile file = read();
      const ProfileRecord* p = file.find("Mario");
      ASSERT_TRUE(p) << "the profile was lost";
      // Either password will do, since a stop after the last change to the file leaves the new
      // profile although the store reports a failure.
      EXPECT_TRUE(p->password.matches("old") || p->password.matches("new"));
    }
  }
}

// A store gives the bytes that the file's writer gives for the same
// records: the changed profile's old record marked deleted where it stands,
// the new one at the end; the work file moved away.
TEST_F(StoreProfileTest, TheFileIsTheOneItsWriterBuildsForTheSameRecords) {
  test::writeFile(path_, test::permissionsFile({profile("Anna", "a"), profile("Mario", "old", {}, false),
                                                profile("Mario", "one", {database("Leggi", "1")})}));
  ASSERT_EQ(storeProfile(fs_, path_, {"Luca", "l", {database("Sentenze", "110000", {{"Note", 2}})}}), WriteResult::ok);
  // Only the live "one" is marked deleted; the Mario that was already dead stays as it is. Luca,
  // new to the file, marks nothing.
  ASSERT_EQ(storeProfile(fs_, path_, {"Mario", "two", {}}), WriteResult::ok);
  ASSERT_EQ(storeProfile(fs_, path_, {"Anna", "b", {}}), WriteResult::ok);
  // Six records result: the three original ones, now all deleted, then Luca, Mario and Anna in the
  // order in which they were stored.
  EXPECT_EQ(test::readFile(path_),
            test::permissionsFile({profile("Anna", "a", {}, false), profile("Mario", "old", {}, false),
                                   profile("Mario", "one", {database("Leggi", "1")}, false),
                                   profile("Luca", "l", {database("Sentenze", "110000", {{"Note", 2}})}),
                                   profile("Mario", "two"), profile("Anna", "b")}));
  EXPECT_FALSE(fs_.exists(permissionsWorkFile(path_)));
  EXPECT_EQ(permissionsWorkFile(path_), dir_.file(kWorkFileName));
}

// The file is replaced whole: a crash or a failure at any step, power lost
// with it or not, leaves the file as it was or as the store makes it, byte
// for byte; a move that cannot be made leaves it as it was.
TEST_F(StoreProfileTest, TheFileIsTheOldOneOrTheNewOneWhereverTheStoreStops) {
  const std::string before =
      test::permissionsFile({profile("Anna", "a"), profile("Mario", "old", {database("Leggi", "1")})});
  const ProfileEntry changed{"Mario", "new", {database("Sentenze", "100000")}};
  test::writeFile(path_, before);
  uint64_t operations = 0;
  {
    FaultInjectingFileSystem counting(fs_);
    ASSERT_EQ(storeProfile(counting, path_, changed), WriteResult::ok);
    operations = counting.operations();
  }
  // The contents after an undisturbed store, taken as the only other state allowed. They must
  // differ from the old ones, or the comparison below would prove nothing.
  const std::string after = test::readFile(path_);
  ASSERT_NE(after, before);
  int tried = 0, whole = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    // 0 makes operation k fail and lets the store go on to handle it, 1 crashes there, 2 crashes
    // and loses power as well. Each runs on a fresh wrapper and a restored file, so no fault
    // affects the next.
    for (int fault = 0; fault < 3; ++fault) {
      SCOPED_TRACE(testing::Message() << "operation " << k << (fault == 0 ? " fails" : " crashes")
                                      << (fault == 2 ? " with the power" : ""));
      test::writeFile(path_, before);
      {
        FaultInjectingFileSystem faulty(fs_);
        if (fault == 0) faulty.failAt(k);
        if (fault > 0) faulty.crashAt(k);
        faulty.losePowerOnCrash(fault == 2);
        EXPECT_NE(storeProfile(faulty, path_, changed), WriteResult::ok);
      }
      ++tried;
      const std::string now = test::readFile(path_);
      if (now == before || now == after)
        ++whole;
      else
        ADD_FAILURE() << "the file is neither the old one nor the new one";
    }
  }
  std::printf("profile store fault points: %d tried, %d whole\n", tried, whole);
  EXPECT_EQ(whole, tried);

  test::writeFile(path_, before);
  FaultInjectingFileSystem refusing(fs_);
  refusing.refuseMovesTo(path_);
  // The work file is written in full before the move, so a refused move costs the old file nothing
  // and is reported as writeFailed.
  EXPECT_EQ(storeProfile(refusing, path_, changed), WriteResult::writeFailed);
  EXPECT_EQ(test::readFile(path_), before);
  // The new contents wait in the work file; the next store writes them anew.
  EXPECT_EQ(test::readFile(permissionsWorkFile(path_)), after);
  // The leftover work file does not block a later store, which ends with the same bytes as an
  // undisturbed one.
  ASSERT_EQ(storeProfile(fs_, path_, changed), WriteResult::ok);
  EXPECT_EQ(test::readFile(path_), after);
}

}  // namespace
}  // namespace tolmeris::permissions
