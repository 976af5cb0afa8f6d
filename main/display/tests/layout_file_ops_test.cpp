#include <gtest/gtest.h>

#include "database_builder.h"
#include "definition_io.h"
#include "test_support.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::layout {
namespace {

LayoutEntry sample(const std::string& name) {
  LayoutEntry e;
  e.name = name;
  e.pageWidth = 210;
  e.pageHeight = 297;
  e.topMargin = e.bottomMargin = 25;
  e.leftMargin = e.rightMargin = 30;
  setPageHeaderText(e, std::string(199, 'H'));  // fills its field: no NUL
  setOrientation(e, 1);
  e.word302 = 150;
  e.word304 = 247;
  e.fieldCode = "TIT";
  Item item;
  item.text = std::string(128, 'x');
  item.byte184 = 2;
  item.firstWord = 6;
  SubItem s;
  s.code = "TIT";
  s.firstText = "Titolo";
  s.secondText = std::string(128, ';');
  s.valueFont.face = kDefaultFace;
  s.valueFont.height = 8;
  item.subItems.push_back(s);
  e.items.push_back(item);
  e.items.push_back(Item{});  // a paragraph without entries
  return e;
}

std::unique_ptr<File> open(const std::string& path) {
  return test::platformFileSystem().open(path, OpenMode::readWrite);
}

TEST(LayoutFileOps, ReadWriteRoundTripIsByteIdentical) {
  const std::string file = writeLayoutFile({sample("standard"), sample("Mio")});
  test::TempDir dir;
  test::writeFile(dir.file("flayout.def"), file);
  auto f = open(dir.file("flayout.def"));
  ASSERT_TRUE(f);
  const auto head = findEntry(*f, "Mio");
  ASSERT_TRUE(head);
  const auto entry = readEntryAt(*f, *head);
  ASSERT_TRUE(entry);
  EXPECT_EQ(pageHeaderText(*entry), std::string(199, 'H'));
  EXPECT_EQ(orientation(*entry), 1);
  EXPECT_EQ(entry->items[0].text.size(), 128u);
  EXPECT_EQ(writeEntry(*entry), file.substr(head->offset, 4 + head->length));
  EXPECT_EQ(writeLayoutFile({*readEntryAt(*f, *findEntry(*f, "standard")), *entry}), file);
  EXPECT_FALSE(findEntry(*f, "mio"));  // names compare exactly
}

TEST(LayoutFileOps, TheDefinitionProgramsStandardLayoutReadsAndWritesBack) {
  const std::string file = definer::defaultLayoutFile(test::standardFields());
  test::TempDir dir;
  test::writeFile(dir.file("flayout.def"), file);
  auto f = open(dir.file("flayout.def"));
  ASSERT_TRUE(f);
  const auto head = findEntry(*f, kStandardName);
  ASSERT_TRUE(head);
  const auto entry = readEntryAt(*f, *head);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->items.size(), test::standardFields().size());
  EXPECT_EQ(writeLayoutFile({*entry}), file);
}

TEST(LayoutFileOps, SaveTwiceDeleteAndFallBack) {
  test::TempDir dir;
  test::writeFile(dir.file("llayout.def"), newFileHead("Mio"));
  auto f = open(dir.file("llayout.def"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(appendEntry(*f, sample("Mio")));
  ASSERT_EQ(markDeleted(*f, "Mio"), 1);
  ASSERT_TRUE(appendEntry(*f, sample("Mio")));
  EXPECT_EQ(liveNames(*f), std::vector<std::string>{"Mio"});
  std::vector<EntryHead> heads;
  ASSERT_TRUE(walkEntries(*f, &heads));
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].name, "");
  std::string bytes = test::readFile(dir.file("llayout.def"));
  auto head = readHead(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(head->defaultEntry, static_cast<int32_t>(heads[1].offset));
  EXPECT_FALSE(head->useDatabaseLayout);

  // Deleting the current layout falls back to "standard" of the database's file.
  EXPECT_EQ(markDeleted(*f, "Mio"), 1);
  EXPECT_EQ(markDeleted(*f, "Mio"), 0);
  bytes = test::readFile(dir.file("llayout.def"));
  head = readHead(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(head->defaultEntry, 512);
  EXPECT_EQ(head->defaultName, "standard");
  EXPECT_TRUE(head->useDatabaseLayout);
  EXPECT_EQ(liveNames(*f), std::vector<std::string>{});
}

TEST(LayoutFileOps, ADeletionIsOnDiskWhenReportedAndAnUnreadableFileListsNoNames) {
  test::TempDir dir;
  test::writeFile(dir.file("llayout.def"), newFileHead("Mio"));
  ASSERT_TRUE(appendEntry(*open(dir.file("llayout.def")), sample("Mio")));
  FaultInjectingFileSystem fs(test::platformFileSystem());
  fs.losePowerOnCrash();
  auto f = static_cast<FileSystem&>(fs).open(dir.file("llayout.def"), OpenMode::readWrite);
  ASSERT_TRUE(f);
  ASSERT_EQ(markDeleted(*f, "Mio"), 1);
  // The power fails right after: what was reported deleted stays deleted.
  fs.crashAt(fs.operations() + 1);
  EXPECT_FALSE(f->flush());
  EXPECT_FALSE(liveNames(*f));
  const std::string bytes = test::readFile(dir.file("llayout.def"));
  EXPECT_EQ(liveNames(*open(dir.file("llayout.def"))), std::vector<std::string>{});
  EXPECT_EQ(bytes.substr(54, 8), "standard");
}

TEST(LayoutFileOps, DamagedEntriesStopTheWalk) {
  const std::string good = writeLayoutFile({sample("A"), sample("B")});
  const size_t second = 512 + writeEntry(sample("A")).size();
  struct Case {
    const char* what;
    size_t at;
    int32_t length;
    size_t walked;
  };
  const Case cases[] = {
      {"length below 30", second, 12, 1},
      {"length past the end", second, 1 << 30, 1},
      {"negative length", 512, -4, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.at] = static_cast<char>(c.length & 0xFF);
    bytes[c.at + 1] = static_cast<char>((c.length >> 8) & 0xFF);
    bytes[c.at + 2] = static_cast<char>((c.length >> 16) & 0xFF);
    bytes[c.at + 3] = static_cast<char>((c.length >> 24) & 0xFF);
    test::TempDir dir;
    test::writeFile(dir.file("f.def"), bytes);
    auto f = open(dir.file("f.def"));
    std::vector<EntryHead> heads;
    ASSERT_TRUE(walkEntries(*f, &heads)) << c.what;
    EXPECT_EQ(heads.size(), c.walked) << c.what;
  }
  // An entry whose paragraph counts do not add up to its length does not decode.
  std::string bytes = good;
  bytes[512 + 309] = 9;
  EXPECT_FALSE(readEntry(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + 512, second - 512)));
}

}  // namespace
}  // namespace tolmeris::layout
