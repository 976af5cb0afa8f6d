#include "tolmeris/entry/image_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "memory_file_system.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::entry {
namespace {

// A naming block: flag, counter, format, then the texts' area whose length
// the block states (`statedLength`, or the area's own length when negative).
std::vector<uint8_t> block(uint8_t flag, int32_t counter, uint8_t format, const std::string& texts,
                           int statedLength = -1, size_t size = kImageNamingBytes) {
  std::vector<uint8_t> b(size, 0xEE);
  auto put = [&](size_t at, uint8_t v) {
    if (at < b.size()) b[at] = v;
  };
  put(0, flag);
  for (int i = 0; i < 4; ++i) put(1 + i, static_cast<uint8_t>(static_cast<uint32_t>(counter) >> (8 * i)));
  put(5, format);
  put(6, 0);
  const uint16_t length = static_cast<uint16_t>(statedLength < 0 ? texts.size() : statedLength);
  put(7, static_cast<uint8_t>(length));
  put(8, static_cast<uint8_t>(length >> 8));
  for (size_t i = 0; i < texts.size(); ++i) put(9 + i, static_cast<uint8_t>(texts[i]));
  return b;
}

TEST(ImageNaming, BlocksAsTheDefinitionKeepsThem) {
  const std::string area = std::string("C:\\Immagini") + '\0' + "atto" + '\0';
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageNamingState state;
  };
  const std::vector<Case> cases = {
      {"on", block(1, 41, 14, area), ImageNamingState::on},
      {"flag 0 (off, whatever follows)", block(0, 41, 99, "", 60000), ImageNamingState::off},
      {"flag 2 counts as off", block(2, 41, 14, area), ImageNamingState::off},
      {"no bytes past the header", {}, ImageNamingState::off},
      {"file ends inside the block's head", block(1, 41, 14, area, -1, 6), ImageNamingState::damaged},
      {"area longer than the bytes read", block(1, 41, 14, area, 600), ImageNamingState::damaged},
      {"area longer than a short file", block(1, 41, 14, area, -1, 20), ImageNamingState::damaged},
      {"base name without its NUL", block(1, 41, 14, area, static_cast<int>(area.size()) - 1),
       ImageNamingState::damaged},
      {"folder without its NUL", block(1, 41, 14, "C:\\Immagini", 11), ImageNamingState::damaged},
      {"format past the table", block(1, 41, kImageFormats, area), ImageNamingState::damaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leggiBloccoImmagini(c.bytes).state, c.state) << c.what;
  }
  const ImageNamingRead on = leggiBloccoImmagini(block(1, 70000, 18, area));
  ASSERT_EQ(on.state, ImageNamingState::on);
  EXPECT_EQ(on.naming.counter, 70000);
  EXPECT_EQ(on.naming.format, 18);
  EXPECT_EQ(on.naming.folder, "C:\\Immagini");
  EXPECT_EQ(on.naming.baseName, "atto");
  // Bytes past the block's 512 are never its texts.
  std::vector<uint8_t> longer = block(1, 1, 0, "", 510);
  longer.resize(kImageNamingBytes + 20, 0);
  EXPECT_EQ(leggiBloccoImmagini(longer).state, ImageNamingState::damaged);
}

TEST(ImageNaming, SeriesNames) {
  struct Case {
    const char* folder;
    const char* base;
    int32_t counter;
    uint8_t format;
    ImageNameResult result;
    const char* name;
  };
  const Case cases[] = {
      {"D:\\FOTO", "SCAN0000", 7, 9, ImageNameResult::named, "D:\\FOTO\\SCAN0007.JPG"},
      {"C:\\IMG", "IMG000", 41, 0, ImageNameResult::named, "C:\\IMG\\IMG041.BMP"},
      // More digits than the base name's run: no padding, within 8 characters.
      {"C:\\IMG", "IMG0", 41234, 14, ImageNameResult::named, "C:\\IMG\\IMG41234.TIF"},
      {"D:\\FOTO", "SCAN", 7, 9, ImageNameResult::named, "D:\\FOTO\\SCAN7.JPG"},
      {"D:\\FOTO", "0000", 12, 18, ImageNameResult::named, "D:\\FOTO\\0012.PCD"},
      {"D:\\FOTO", "0000", 12345678, 5, ImageNameResult::named, "D:\\FOTO\\12345678.GIF"},
      {"D:\\FOTO", "0000", 123456789, 5, ImageNameResult::tooLong, ""},
      {"D:\\FOTO", "SCAN0000", 12345, 9, ImageNameResult::tooLong, ""},
      // Digits inside the base name stay; only its trailing run is the number's place.
      {"D:\\A1", "X2Y00", 3, 13, ImageNameResult::named, "D:\\A1\\X2Y03.TGA"},
      // The four bytes never read as a sign.
      {"D:\\F", "", -1, 9, ImageNameResult::tooLong, ""},
  };
  for (const Case& c : cases) {
    const NewImageName got = nomeDaSerie({c.counter, c.format, c.folder, c.base});
    EXPECT_EQ(got.result, c.result) << c.base << " " << c.counter;
    EXPECT_EQ(got.name, c.name) << c.base << " " << c.counter;
  }
  const char* extensions[] = {".BMP", ".CAL", ".DCX", ".EPS", ".IMG", ".GIF", ".CUT", ".IFF", ".ICA", ".JPG",
                              ".PCX", ".PCT", ".PSD", ".TGA", ".TIF", ".WMF", ".WPG", ".MSP", ".PCD"};
  for (uint8_t f = 0; f < kImageFormats; ++f) EXPECT_EQ(estensioneImmagine(f), extensions[f]);
  EXPECT_EQ(estensioneImmagine(kImageFormats), "");
}

// A definition file of the standard fixture with `naming` as its naming block.
std::string definitionWith(const std::vector<uint8_t>& naming) {
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  std::string file = definition::writeDefinition(test::fixtureDefinition(db));
  std::copy(naming.begin(), naming.end(), file.begin() + definition::kImageNaming);
  return file;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

constexpr char kFdef[] = "db/fdef.def";

TEST(ImageNaming, DrawingANameAdvancesTheCounterAlone) {
  const std::string area = std::string("C:\\Immagini") + '\0' + "IMG000" + '\0';
  test::MemoryFileSystem fs;
  const std::string before = definitionWith(block(1, 41, 9, area, -1, 9 + area.size()));
  fs.put(kFdef, before);
  const NewImageName first = nomeNuovaImmagine(fs, kFdef);
  EXPECT_EQ(first.result, ImageNameResult::named);
  EXPECT_EQ(first.name, "C:\\Immagini\\IMG041.JPG");
  const NewImageName second = nomeNuovaImmagine(fs, kFdef);
  EXPECT_EQ(second.name, "C:\\Immagini\\IMG042.JPG");
  // Only the counter's four bytes changed, and the definition still reads.
  const std::string after = fs.get(kFdef);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(unpackLong(after.data() + kImageCounterOffset), 43);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < kImageCounterOffset || i >= kImageCounterOffset + 4) ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_TRUE(definition::readDefinition(bytesOf(after)).definition);

  // A refused name has used up its number.
  fs.put(kFdef, definitionWith(block(1, 123456789, 9, area, -1, 9 + area.size())));
  EXPECT_EQ(nomeNuovaImmagine(fs, kFdef).result, ImageNameResult::tooLong);
  EXPECT_EQ(unpackLong(fs.get(kFdef).data() + kImageCounterOffset), 123456790);

  // Off, damaged and missing files draw nothing and change nothing.
  struct Case {
    const char* what;
    std::string file;
    ImageNameResult result;
  };
  const std::string big(600, 'x');
  const Case cases[] = {
      {"naming off", definitionWith(block(0, 41, 9, area, -1, 9 + area.size())), ImageNameResult::off},
      {"texts past the block", definitionWith(block(1, 41, 9, big, -1, 9 + 503)), ImageNameResult::damaged},
      {"format past the table", definitionWith(block(1, 41, 19, area, -1, 9 + area.size())),
       ImageNameResult::damaged},
      {"file ends before the block", std::string(200, '\0'), ImageNameResult::off},
  };
  for (const Case& c : cases) {
    fs.put(kFdef, c.file);
    EXPECT_EQ(nomeNuovaImmagine(fs, kFdef).result, c.result) << c.what;
    EXPECT_EQ(fs.get(kFdef), c.file) << c.what;
  }
  EXPECT_EQ(nomeNuovaImmagine(fs, "db/none.def").result, ImageNameResult::unopened);
}

// The counter's write cut short at each changing operation, with and without
// the loss of what was not flushed: the counter is the old one or the next,
// never behind, and a number handed out is never handed out again.
TEST(ImageNaming, CounterSurvivesACrashAtEveryPoint) {
  const std::string area = std::string("C:\\Immagini") + '\0' + "IMG000" + '\0';
  const std::string start = definitionWith(block(1, 41, 9, area, -1, 9 + area.size()));
  uint64_t points = 0;
  {
    test::MemoryFileSystem fs;
    fs.put(kFdef, start);
    FaultInjectingFileSystem counting(fs);
    ASSERT_EQ(nomeNuovaImmagine(counting, kFdef).result, ImageNameResult::named);
    points = counting.operations();
  }
  ASSERT_GT(points, 0u);
  int tried = 0, recovered = 0;
  for (bool losePower : {false, true}) {
    for (uint64_t k = 1; k <= points; ++k) {
      test::MemoryFileSystem fs;
      fs.put(kFdef, start);
      FaultInjectingFileSystem faulty(fs);
      faulty.crashAt(k);
      faulty.losePowerOnCrash(losePower);
      const NewImageName cut = nomeNuovaImmagine(faulty, kFdef);
      ++tried;
      const std::string after = fs.get(kFdef);
      const int32_t counter = unpackLong(after.data() + kImageCounterOffset);
      // A name given out means its number is behind the stored counter.
      const bool sound = (counter == 41 || counter == 42) && (cut.result != ImageNameResult::named || counter == 42) &&
                         definition::readDefinition(bytesOf(after)).definition.has_value();
      EXPECT_TRUE(sound) << "crash at " << k << (losePower ? " losing power" : "");
      // The next drawing never repeats a number handed out.
      const NewImageName next = nomeNuovaImmagine(fs, kFdef);
      EXPECT_EQ(next.result, ImageNameResult::named);
      if (cut.result == ImageNameResult::named) EXPECT_NE(next.name, cut.name);
      if (sound) ++recovered;
    }
  }
  std::printf("image counter: %d points tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(tried, recovered);
}

// A scanned page's whole road: its name drawn (the counter's write), the
// picture written beside its name and moved over it, the record appended
// with the name. Stopped at each changing operation, with and without the
// loss of what was not flushed, then the store reopened (its journal
// replayed) and the road run again: the counter never goes back, every
// record's picture is there, no two records name one file, and fdef.def
// still reads.
TEST(ImageNaming, ScannedPageRoadSurvivesACrashAtEveryPoint) {
  const std::string area = std::string("P") + '\0' + "IMG000" + '\0';
  const std::string start = definitionWith(block(1, 41, 9, area, -1, 9 + area.size()));
  const fdati::StoreFiles files = fdati::storeFiles("db", '/');
  test::RecordingEntryHost host;
  const std::string picture(3000, 'p');  // what the imaging library writes
  auto road = [&](FileSystem& fs) -> std::string {
    const NewImageName n = nomeNuovaImmagine(fs, kFdef);
    if (n.result != ImageNameResult::named || !replaceFileContent(fs, n.name, picture)) return {};
    fdati::Store store(fs, files, test::entryTestFields(), host);
    if (store.apriArchivioEntry() != 1 || store.append(fdati::composeBody({"pagina", n.name})) != 1) return {};
    return n.name;
  };
  auto fresh = [&](test::MemoryFileSystem& fs) {
    fs.put(kFdef, start);
    fdati::Store store(fs, files, test::entryTestFields(), host);
    ASSERT_EQ(store.apriArchivioEntry(), 1);
    ASSERT_EQ(store.append(fdati::composeBody({"primo", "nessuna"})), 1);
  };
  // The picture names the records hold, or nothing when the store cannot be read.
  auto namesHeld = [&](FileSystem& fs, bool* read) {
    std::vector<std::string> bodies, names;
    fdati::Store store(fs, files, test::entryTestFields(), host);
    *read = store.apriArchivioEntry() == 1 && store.readAll(&bodies);
    const std::string marker = "P\\IMG";
    for (const std::string& body : bodies)
      for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1))
        names.push_back(body.substr(at, std::string("P\\IMG041.JPG").size()));
    return names;
  };
  uint64_t points = 0;
  {
    test::MemoryFileSystem fs;
    ASSERT_NO_FATAL_FAILURE(fresh(fs));
    FaultInjectingFileSystem counting(fs);
    ASSERT_EQ(road(counting), "P\\IMG041.JPG");
    points = counting.operations();
  }
  ASSERT_GT(points, 3u);
  int tried = 0, recovered = 0;
  for (bool losePower : {false, true}) {
    for (uint64_t k = 1; k <= points; ++k) {
      SCOPED_TRACE(testing::Message() << "crash at " << k << (losePower ? " losing power" : ""));
      test::MemoryFileSystem fs;
      ASSERT_NO_FATAL_FAILURE(fresh(fs));
      {
        FaultInjectingFileSystem faulty(fs);
        faulty.crashAt(k);
        faulty.losePowerOnCrash(losePower);
        EXPECT_EQ(road(faulty), "");
      }
      ++tried;
      bool read = false;
      const std::vector<std::string> before = namesHeld(fs, &read);
      const int32_t counter = unpackLong(fs.get(kFdef).data() + kImageCounterOffset);
      bool sound = read && (counter == 41 || counter == 42) &&
                   definition::readDefinition(bytesOf(fs.get(kFdef))).definition.has_value();
      for (const std::string& name : before) sound = sound && fs.get(name) == picture;
      // The road again, as the clerk scans the page again.
      const std::string again = road(fs);
      std::vector<std::string> after = namesHeld(fs, &read);
      const int32_t next = unpackLong(fs.get(kFdef).data() + kImageCounterOffset);
      std::sort(after.begin(), after.end());
      sound = sound && read && !again.empty() && next == counter + 1 && after.size() == before.size() + 1 &&
              std::adjacent_find(after.begin(), after.end()) == after.end();
      EXPECT_TRUE(sound);
      if (sound) ++recovered;
    }
  }
  std::printf("scanned page road: %d points tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(tried, recovered);
}

}  // namespace
}  // namespace tolmeris::entry
