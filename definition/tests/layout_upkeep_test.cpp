/*
 * Covers how layouts follow a change of the database's fields: edits inside one layout, the
 * rewriting of a whole layout file around such an edit, and the file-level call that writes the
 * result to a second path. Files are built in memory by fileOf and read back by entriesOf, which
 * both walk entries as a head followed by length-prefixed records. The rewrite takes the edit as a
 * callback, and both the kind of file and the kind of change decide what happens when the default
 * layout has no name.
 */
#include "layout_upkeep.h"

#include <gtest/gtest.h>

#include "definition_io.h"
#include "definition_test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer {
namespace {

using test::bytesOf;

// Each inner list becomes one item and each code in it one sub-item. The text before a value
// contains the code, so a test can tell which sub-item survived.
layout::LayoutEntry named(const std::string& name, std::vector<std::vector<std::string>> items) {
  layout::LayoutEntry e;
  e.name = name;
  e.pageWidth = 210;
  e.word302 = 150;
  e.fieldCode = "AAA";
  for (const auto& codes : items) {
    layout::Item item;
    item.text = "Item";
    for (const std::string& code : codes) {
      layout::SubItem s;
      s.code = code;
      s.firstText = "prima di " + code;
      item.subItems.push_back(s);
    }
    e.items.push_back(item);
  }
  return e;
}

// One string an item, with a blank after each code: an item of "BBB" and "ZZZ" reads "BBB ZZZ ".
std::vector<std::string> codesOf(const layout::LayoutEntry& e) {
  std::vector<std::string> out;
  for (const auto& item : e.items) {
    std::string joined;
    for (const auto& s : item.subItems) joined += s.code + " ";
    out.push_back(joined);
  }
  return out;
}

// A file of entries whose default is the one at `defaultIndex`.
std::string fileOf(const std::vector<layout::LayoutEntry>& entries, size_t defaultIndex) {
  std::string file = layout::writeLayoutFile(entries);
  size_t at = layout::kHeadSize;
  // An entry is a 4-byte length and that many bytes, so the loop steps over the entries before the
  // default one.
  for (size_t i = 0; i < defaultIndex; ++i) at += 4 + static_cast<size_t>(unpackLong(file.data() + at));
  packLong(static_cast<int32_t>(at), file.data() + layout::kDefaultEntryOffset);
  return file;
}

std::vector<layout::LayoutEntry> entriesOf(const std::string& file) {
  std::vector<layout::LayoutEntry> out;
  for (size_t at = layout::kHeadSize; at < file.size();) {
    auto bytes = layout::entryBytes(bytesOf(file), static_cast<int32_t>(at));
    if (!bytes) {
      ADD_FAILURE() << "damaged entry at " << at;
      break;
    }
    out.push_back(*layout::readEntry(*bytes));
    // The bytes returned include the length prefix, so their size is the full step to the next
    // entry.
    at += bytes->size();
  }
  return out;
}

TEST(LayoutChanges, RenameRemoveAndAppendInOneLayout) {
  layout::LayoutEntry e = named("standard", {{"AAA"}, {"BBB", "AAA"}, {"CCC"}});
  renameLayoutCode(e, "AAA", "ZZZ");
  EXPECT_EQ(codesOf(e), (std::vector<std::string>{"ZZZ ", "BBB ZZZ ", "CCC "}));
  EXPECT_EQ(e.fieldCode, "AAA");  // the reference is not renamed

  e = named("standard", {{"AAA"}, {"BBB", "AAA"}, {"CCC"}});
  removeLayoutField(e, "AAA");
  // The item that held just the removed code goes too, while the shared item keeps its other
  // sub-item with its text.
  EXPECT_EQ(codesOf(e), (std::vector<std::string>{"BBB ", "CCC "}));
  EXPECT_EQ(e.fieldCode, "");
  EXPECT_EQ(e.items[0].subItems[0].firstText, "prima di BBB");

  e = named("standard", {{"AAA"}, {"BBB"}});
  appendLayoutField(e, "NEW");
  ASSERT_EQ(e.items.size(), 3u);
  const layout::Item& item = e.items[2];
  EXPECT_EQ(item.font.height, -17);
  EXPECT_EQ(item.font.face, "MS Sans Serif");
  EXPECT_EQ(item.text, "");
  ASSERT_EQ(item.subItems.size(), 1u);
  const layout::SubItem& s = item.subItems[0];
  EXPECT_EQ(s.code, "NEW");
  for (const auto* f : {&s.firstFont, &s.valueFont, &s.secondFont}) {
    EXPECT_EQ(f->height, 8);
    EXPECT_EQ(f->weight, 400);
    EXPECT_EQ(f->pitchAndFamily, 0x22);
  }

  // A layout of images and automatic codes only has no items; an insert gives it one.
  auto image = [] {
    definition::FieldEntry f;
    f.code = "FOT";
    f.type = kImage;
    return f;
  }();
  const std::string empty = defaultLayoutFile({image});
  auto rewritten = rewriteLayouts(bytesOf(empty), LayoutFile::database, LayoutChange::append,
                                  [](layout::LayoutEntry& x) { appendLayoutField(x, "NEW"); });
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(entriesOf(*rewritten)[0].items.size(), 1u);
}

TEST(LayoutRewrite, TheDefaultComesFirstAndNamelessLayoutsAreDropped) {
  // The default stands second in the input, so the result shows that it is moved to the front
  // while the others keep their order.
  const std::string file = fileOf({named("primo", {{"AAA"}}), named("standard", {{"AAA", "BBB"}}), named("", {{"AAA"}}),
                                   named("terzo", {{"CCC"}, {"AAA"}})},
                                  1);
  auto rewritten = rewriteLayouts(bytesOf(file), LayoutFile::database, LayoutChange::rename,
                                  [](layout::LayoutEntry& e) { renameLayoutCode(e, "AAA", "ZZZ"); });
  ASSERT_TRUE(rewritten);
  // 512 is the head size: the default's offset is set again to the first entry.
  EXPECT_EQ(unpackLong(rewritten->data() + layout::kDefaultEntryOffset), 512);
  // The start of the head is carried over unchanged.
  EXPECT_EQ(rewritten->substr(0, 50), file.substr(0, 50));
  const auto entries = entriesOf(*rewritten);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "standard");
  EXPECT_EQ(entries[1].name, "primo");
  EXPECT_EQ(entries[2].name, "terzo");
  EXPECT_EQ(codesOf(entries[0]), (std::vector<std::string>{"ZZZ BBB "}));
  EXPECT_EQ(codesOf(entries[2]), (std::vector<std::string>{"CCC ", "ZZZ "}));
}

TEST(LayoutRewrite, ANamelessDefaultAndDamagedEntriesStopTheRewrite) {
  // The default entry itself has no name. Of the three calls below, just a removal in a user's
  // file gets past it, and that drops the entry.
  const std::string file = fileOf({named("", {{"AAA"}}), named("altro", {{"AAA"}})}, 0);
  auto noop = [](layout::LayoutEntry&) {};
  EXPECT_FALSE(rewriteLayouts(bytesOf(file), LayoutFile::database, LayoutChange::remove, noop));
  EXPECT_FALSE(rewriteLayouts(bytesOf(file), LayoutFile::user, LayoutChange::rename, noop));
  auto dropped = rewriteLayouts(bytesOf(file), LayoutFile::user, LayoutChange::remove, noop);
  ASSERT_TRUE(dropped);
  ASSERT_EQ(entriesOf(*dropped).size(), 1u);
  EXPECT_EQ(entriesOf(*dropped)[0].name, "altro");

  const std::string good = fileOf({named("standard", {{"AAA"}}), named("altro", {{"AAA"}})}, 0);
  for (int32_t badLength : {0, 29, 306, 100000, -5}) {
    std::string bad = good;
    // The start of the second entry. The default before it is left intact, so the damage is met
    // later in the walk: 100000 runs past the end of the file and -5 is negative.
    const size_t second = 512 + 4 + static_cast<size_t>(unpackLong(good.data() + 512));
    packLong(badLength, bad.data() + second);
    EXPECT_FALSE(rewriteLayouts(bytesOf(bad), LayoutFile::database, LayoutChange::remove, noop)) << badLength;
  }
  std::string items = good;
  packWord(7, items.data() + 512 + 309);  // more items than the entry holds
  EXPECT_FALSE(rewriteLayouts(bytesOf(items), LayoutFile::database, LayoutChange::remove, noop));
}

TEST(LayoutRewrite, AUserWithoutALayoutFileHasNothingToRewrite) {
  tolmeris::test::TempDir dir;
  RecordingSink sink;
  FileSystem& fs = tolmeris::test::platformFileSystem();
  auto noop = [](layout::LayoutEntry&) {};
  // A user's missing file counts as done: result 1, nothing written, no message. The same absence
  // of the database's own file gives -1 and "F002" below; the shared sink shows that this call
  // added no code.
  EXPECT_EQ(rewriteLayoutFile(fs, dir.file("llayout.def"), dir.file("llayout.tmp"), LayoutFile::user,
                              LayoutChange::remove, noop, sink),
            1);
  EXPECT_FALSE(fs.exists(dir.file("llayout.tmp")));
  EXPECT_EQ(rewriteLayoutFile(fs, dir.file("flayout.def"), dir.file("flayout.tmp"), LayoutFile::database,
                              LayoutChange::remove, noop, sink),
            -1);
  EXPECT_EQ(sink.codes(), std::vector<std::string>{"F002"});
  tolmeris::test::writeFile(dir.file("flayout.def"), fileOf({named("standard", {{"AAA"}, {"BBB"}})}, 0));
  EXPECT_EQ(rewriteLayoutFile(
                fs, dir.file("flayout.def"), dir.file("flayout.tmp"), LayoutFile::database, LayoutChange::remove,
                [](layout::LayoutEntry& e) { removeLayoutField(e, "AAA"); }, sink),
            1);
  // The result is read from the second path, where the rewritten layouts are written.
  EXPECT_EQ(codesOf(entriesOf(tolmeris::test::readFile(dir.file("flayout.tmp")))[0]), std::vector<std::string>{"BBB "});
}

}  // namespace
}  // namespace tolmeris::definer
