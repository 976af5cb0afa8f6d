/*
 * Checks the two stored formats that list databases and describe their form layouts. Catalogue
 * records are written, read back and searched, then damaged byte by byte to see what isSound can
 * tell. A layout file is built from a fixture, found through its head, cut out as raw entry bytes
 * and decoded, and these steps must reverse exactly. Fonts are packed and unpacked on their own.
 */
#include <gtest/gtest.h>

#include "database_builder.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/layout_file.h"

namespace tolmeris {
namespace {

// This is a view and not a copy, so the string must outlive it. A temporary passed in lasts until
// the end of the full expression, which is enough for the calls below.
std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Catalogue, RecordsRoundTrip) {
  const std::vector<catalogue::RecordCatalogo> dbs = {
      {9, "Leggi", 1}, {10, "Gazzetta Ufficiale 20", 0}, {99, "leggi", 1}};
  // 21 characters do not fit.
  EXPECT_FALSE(catalogue::writeCatalogue(dbs));
  const std::vector<catalogue::RecordCatalogo> ok = {{9, "Leggi", 1}, {10, "Gazzetta Ufficiale 2", 0}, {99, "leggi", 1}};
  auto file = catalogue::writeCatalogue(ok);
  ASSERT_TRUE(file);
  // A record has 23 bytes: two digits of code, the name padded with blanks to 20, and one digit of
  // kind.
  EXPECT_EQ(file->substr(0, 23), "09Leggi               1");
  EXPECT_EQ(catalogue::readCatalogue(bytes(*file + "01xx")), ok);  // a partial record is not read
  EXPECT_EQ(catalogue::findByName(ok, "leggi")->code, 99);          // letter case counts
  EXPECT_EQ(catalogue::findByName(ok, "Gazzetta Ufficiale 2")->kind, 0);
  EXPECT_FALSE(catalogue::findByName(ok, "LEGGI"));
  EXPECT_EQ(catalogue::findByCode(ok, 9)->name, "Leggi");
  // Code 100 needs three digits and the record has room for two, so the whole catalogue is
  // refused.
  EXPECT_FALSE(catalogue::writeCatalogue({{100, "x", 1}}));
}

// Damage that the records let a reader see, and what a writer may write.
TEST(Catalogue, DamageIsToldFromASoundCatalogue) {
  const std::string good = *catalogue::writeCatalogue({{1, "Leggi", 1}, {2, "Archivio legislativo", 0}});
  // Replaces bytes in a copy without changing its length. The good file is two records of 23
  // bytes, so offsets 0 and 23 are codes, 2 and 25 start the names, and 22 is the first kind.
  auto patched = [&](size_t at, std::string bytes) { return std::string(good).replace(at, bytes.size(), bytes); };
  const struct {
    const char* what;
    std::string file;
    bool sound;
  } cases[] = {
      {"as written", good, true},
      {"empty", "", true},
      {"Greek name", *catalogue::writeCatalogue({{7, "\xCD\xFC\xEC\xEF\xE9", 1}}), true},
      {"cut inside a record", good.substr(0, 30), false},
      {"cut at a record boundary: what no check can see", good.substr(0, 23), true},
      {"a byte more", good + "\x1A", false},
      {"code not digits", patched(23, "\xFF\xFF"), false},
      {"code 00", patched(0, "00"), false},
      {"code twice", patched(23, "01"), false},
      {"kind not a digit", patched(22, "\x01"), false},
      {"control byte in a name", patched(4, "\n"), false},
      {"NUL in a name", patched(25, std::string(1, '\0')), false},
      {"blank name", patched(2, std::string(20, ' ')), false},
      {"zeros", std::string(46, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogue::isSound(bytes(c.file)), c.sound) << c.what;
}

TEST(LayoutFile, EntriesRoundTripAndAreChecked) {
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  const layout::LayoutEntry entry = test::fixtureLayout(db);
  const std::string file = layout::writeLayoutFile({entry});
  auto head = layout::readHead(bytes(file));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->defaultEntry, 512);
  EXPECT_EQ(head->defaultName, "Standard");
  EXPECT_FALSE(head->useDatabaseLayout);
  auto raw = layout::entryBytes(bytes(file), head->defaultEntry);
  ASSERT_TRUE(raw);
  // An entry has 311 bytes of its own and, for each of the three fields here, 190 more plus one
  // block of 421: 2144 in all.
  EXPECT_EQ(raw->size(), 311u + 3 * (190 + 421));
  auto back = layout::readEntry(*raw);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, entry);
  EXPECT_EQ(layout::writeEntry(*back), std::string(reinterpret_cast<const char*>(raw->data()), raw->size()));

  // Counts that do not add up to the entry's length, and offsets outside the file.
  auto patchedWord = [&](size_t at, uint16_t v) {
    std::string b = file;
    packWord(v, b.data() + at);
    return b;
  };
  const size_t entryAt = 512;
  // The word at 309 counts the fields, so 4 asks for more bytes than the entry has and 2 leaves
  // some over. The word at 188 of the first field is raised to 5 in the same way, and the last
  // copy loses its final byte.
  for (const std::string& bad : {patchedWord(entryAt + 309, 4), patchedWord(entryAt + 309, 2),
                                 patchedWord(entryAt + 311 + 188, 5), file.substr(0, file.size() - 1)}) {
    EXPECT_FALSE(layout::entryBytes(bytes(bad), 512));
  }
  EXPECT_FALSE(layout::entryBytes(bytes(file), int32_t(file.size())));
  EXPECT_FALSE(layout::entryBytes(bytes(file), -1));
  EXPECT_FALSE(layout::readHead(bytes(file.substr(0, 80))));
}

TEST(LayoutFile, FontsKeepTheirSignAndFace) {
  layout::PackedFont f;
  f.height = -17;
  f.weight = 700;
  f.charSet = 161;
  f.face = std::string(40, 'F');  // longer than the field: cut, still ended by a NUL
  uint8_t packed[layout::kPackedFontSize];
  layout::packFont(f, packed);
  // -17 is 0xFFEF as a 16-bit word, stored low byte first as EF FF. Reading it back without the
  // sign would give 65519.
  EXPECT_EQ(packed[0], 0xEF);
  EXPECT_EQ(packed[1], 0xFF);
  EXPECT_EQ(packed[49], 0);
  layout::PackedFont back = layout::unpackFont(packed);
  EXPECT_EQ(back.height, -17);
  EXPECT_EQ(back.charSet, 161);
  // The face field ends at byte 49, which is kept for the NUL, so 31 of the 40 characters remain.
  EXPECT_EQ(back.face, std::string(31, 'F'));
}

}  // namespace
}  // namespace tolmeris
