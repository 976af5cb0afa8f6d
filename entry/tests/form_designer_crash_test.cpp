// The save of the form designer's layout cut short at every changing file
// operation (with and without losing what was not flushed), then the replay
// of the next opening: fdef.def is byte for byte the old definition or the
// new one, and reads.
#include <gtest/gtest.h>

#include <cstdio>

#include "designer_fixture.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using namespace entry::designer;

// Collects what the save reports, as "code" or "code:insert"; the third argument is dropped. The
// callback from report() holds a pointer to this object, so the object must outlive every use of
// it.
struct Messages {
  std::vector<std::string> codes;
  update::Report report() {
    return [this](const char* code, const std::string& insert, const std::string&) {
      codes.push_back(insert.empty() ? std::string(code) : std::string(code) + ":" + insert);
    };
  }
};

// The boxes as a user left them: two moved, one resized, the view scrolled
// so that the topmost lies above the surface.
std::vector<DesignSlot> editedSlots(const std::string& file) {
  // The edits below index slots 0, 3 and 5, so the definition in `file` must give at least six
  // boxes.
  Design design = caricaCaselle(bytesOf(file));
  EXPECT_EQ(design.error, nullptr);
  auto& s = design.slots;
  placeAt(s[0], 12, -14, 90, 20);
  placeAt(s[3], 300, 140, 150, 26);
  placeAt(s[5], 60, 4, 240, 20);
  return s;
}

// Runs the save on `fs` (through `through` when given); its result.
int save(MemoryFileSystem& fs, FileSystem* through, Messages& messages, std::vector<DesignSlot>* slotsOut = nullptr,
         int surfaceWidth = 640) {
  FileSystem& files = through ? *through : fs;
  // The bytes are read from `fs` itself, not through the wrapper, so an injected fault can only
  // strike the opening of the file and the save.
  const std::string file = fs.get(kDesignDefinition);
  auto lock = files.open(kDesignDefinition, OpenMode::readWrite, Share::none);
  // -2 stands apart from the results the tests expect of salvaLayout: 1 for saved, 0 for refused
  // with nothing written, -1 for a write that failed.
  if (!lock) return -2;
  const auto read = definition::readDefinition(bytesOf(file));
  EXPECT_TRUE(read.definition);
  const update::Database db{files, kDesignFolder, *read.definition, *lock, 1, 1252};
  indexing::IndexingHost host;
  std::vector<DesignSlot> slots = editedSlots(file);
  // Loaded a second time only for its font; the boxes that are saved are the edited ones in
  // `slots`.
  const Design design = caricaCaselle(bytesOf(file));
  const int result = salvaLayout(db, host, {8, 40, 600, 420}, design.font, 0x00FFEEDD, slots, surfaceWidth,
                                 messages.report());
  // Copied after the save, so the caller sees the boxes as salvaLayout left them, sorted and
  // shifted, and can compare them index by index with the written items.
  if (slotsOut) *slotsOut = slots;
  return result;
}

// Plays the next opening of the database. It works on the plain file system, without faults, and
// takes fdef.def with Share::none, so the lock of the interrupted save must be released first;
// save() does that when it returns.
recovery::Outcome replay(MemoryFileSystem& fs) {
  auto lock = fs.open(kDesignDefinition, OpenMode::readWrite, Share::none);
  EXPECT_TRUE(lock);
  const recovery::Database db{fs, kDesignFolder, *lock, 1, 1252};
  return recovery::replay(db, [](const char*, const std::string&) {});
}

TEST(FormDesignerSave, WritesTheSortedLayoutAndLeavesTheRestOfTheDefinition) {
  MemoryFileSystem fs;
  const std::string old = designFile();
  fs.put(kDesignDefinition, old);
  Messages messages;
  std::vector<DesignSlot> saved;
  ASSERT_EQ(save(fs, nullptr, messages, &saved), 1) << ::testing::PrintToString(messages.codes);
  const std::string now = fs.get(kDesignDefinition);
  // The first byte is the mark that stays blank while a rewrite is unfinished, so 'T' shows that
  // the save ran to its end.
  EXPECT_EQ(now[0], 'T');
  const auto before = definition::readDefinition(bytesOf(old));
  const auto after = definition::readDefinition(bytesOf(now));
  ASSERT_TRUE(after.definition);
  EXPECT_EQ(after.definition->fields, before.definition->fields);
  EXPECT_EQ(after.definition->header, before.definition->header);
  const auto& layout = *after.definition->layout;
  EXPECT_EQ(layout.background, 0x00FFEEDD);
  EXPECT_EQ(layout.left, 8);
  ASSERT_EQ(layout.items.size(), saved.size());
  // The topmost box (above the surface at -14) is written at 10, the rest
  // shifted with it; rows top to bottom with ids from 101.
  EXPECT_EQ(layout.items[0].name, "Titolo");
  // From -14 to 10 is a shift of 24, so the box placed at y = 4 ends at 28 and the one at 140 ends
  // at 164.
  EXPECT_EQ(layout.items[0].top, 10);
  for (size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(layout.items[i].id, 101 + i);
    EXPECT_EQ(layout.items[i].top, saved[i].y);
    if (i > 0) {
      // The order is by rows, not strictly by top: an item may stand up to kRowTolerance - 1 lower
      // than the one after it and still come first.
      EXPECT_LE(layout.items[i - 1].top, layout.items[i].top + kRowTolerance - 1);
    }
  }
  EXPECT_TRUE(now.ends_with(kAfterTheLayout));
  EXPECT_TRUE(messages.codes.empty());
}

TEST(FormDesignerSave, ABoxPastTheEdgeOrAFullDiskLeavesTheDefinition) {
  {
    SCOPED_TRACE("a box past the right edge");
    MemoryFileSystem fs;
    fs.put(kDesignDefinition, designFile());
    Messages messages;
    // The box placed at x = 300 with width 150 ends at 450: inside the usual 640, but past a
    // surface 400 wide.
    EXPECT_EQ(save(fs, nullptr, messages, nullptr, 400), 0);
    EXPECT_EQ(messages.codes, std::vector<std::string>{"E051"});
    EXPECT_EQ(fs.get(kDesignDefinition), designFile());
    EXPECT_FALSE(fs.exists("db/recovery.tmp"));  // no update began
  }
  const struct {
    const char* what;
    bool half;
  } fulls[] = {{"every write of fdef.def refused", false}, {"the first write put down by half", true}};
  for (const auto& f : fulls) {
    SCOPED_TRACE(f.what);
    MemoryFileSystem fs;
    fs.put(kDesignDefinition, designFile());
    FaultInjectingFileSystem full(fs);
    // The refusal is tied to the path of fdef.def, so the journal in db/recovery.tmp is not what
    // fails there.
    if (f.half) full.halfWriteAt(4); else full.failWritesTo(kDesignDefinition);
    Messages messages;
    EXPECT_EQ(save(fs, &full, messages), -1);
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.codes.empty());
    // Only the code is compared, because an insert may follow it after a colon.
    EXPECT_EQ(messages.codes.back().substr(0, 4), "F008");
    // The next opening replays the journal: the definition as it was.
    const auto outcome = replay(fs);
    EXPECT_NE(outcome, recovery::Outcome::failed);
    EXPECT_EQ(fs.get(kDesignDefinition), designFile());
  }
}

// Another user changed the definition while the boxes were being placed: the
// boxes read before no longer fit its fields, and the save writes nothing.
TEST(FormDesignerSave, ADefinitionChangedByAnotherUserIsNotOverwritten) {
  // The field and its boxes are renamed together, so the new definition is consistent in itself
  // and disagrees only with the boxes loaded earlier.
  definition::Definition renamed = designDefinition();
  renamed.fields[0].name = "Oggetto";
  for (auto& item : renamed.layout->items)
    if (item.name == "Titolo") item.name = "Oggetto";
  definition::Definition retyped = designDefinition();
  // The caption of "Data" bears the same name as its value box, so it is skipped by kind; only the
  // value box changes type.
  for (auto& item : retyped.layout->items)
    if (item.name == "Data" && item.kind != kCaptionSlot) item.kind = 4;
  const struct {
    const char* what;
    std::string now;
  } cases[] = {{"a field added", designFile(1)},
               {"a field renamed", definition::writeDefinition(renamed)},
               {"a box of another type", definition::writeDefinition(retyped)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.put(kDesignDefinition, c.now);
    auto lock = fs.open(kDesignDefinition, OpenMode::readWrite, Share::none);
    ASSERT_TRUE(lock);
    const auto read = definition::readDefinition(bytesOf(c.now));
    ASSERT_TRUE(read.definition);
    // The database gets the definition as it is now, while the slots and font below come from the
    // old one. That mismatch is what the save must notice.
    const update::Database db{fs, kDesignFolder, *read.definition, *lock, 1, 1252};
    indexing::IndexingHost host;
    std::vector<DesignSlot> slots = editedSlots(designFile());  // as loaded before the change
    const Design design = caricaCaselle(bytesOf(designFile()));
    Messages messages;
    EXPECT_EQ(salvaLayout(db, host, {8, 40, 600, 420}, design.font, 0x00FFEEDD, slots, 640, messages.report()), 0);
    EXPECT_EQ(messages.codes, std::vector<std::string>{"E053"});
    // Compared inside EXPECT_TRUE so that a failure prints this short text and not two whole
    // definitions.
    EXPECT_TRUE(fs.get(kDesignDefinition) == c.now) << "fdef.def was changed";
    EXPECT_TRUE(definition::readDefinition(bytesOf(fs.get(kDesignDefinition))).definition);
  }
}

// A first save without faults counts the file operations and keeps the resulting bytes. Each later
// run starts again from the old definition, crashes at one operation, replays, and compares with
// those two images. This relies on the save being repeatable: the same input must give the same
// operations and the same bytes.
TEST(FormDesignerSave, EveryCrashPointEndsWithTheOldOrTheNewDefinition) {
  const std::string old = designFile();
  std::string saved;
  uint64_t operations = 0;
  {
    MemoryFileSystem fs;
    fs.put(kDesignDefinition, old);
    FaultInjectingFileSystem counting(fs);
    Messages messages;
    ASSERT_EQ(save(fs, &counting, messages), 1);
    operations = counting.operations();
    saved = fs.get(kDesignDefinition);
  }
  // If the save changed nothing, old and new would be the same image and the comparison after each
  // crash would prove little.
  ASSERT_NE(saved, old);
  ASSERT_GT(operations, 5u);
  int tried = 0, recovered = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    // Each point is tried twice, so 12 operations, for example, would make 24 runs.
    for (const bool losePower : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "crash at " << k << (losePower ? " losing unflushed writes" : ""));
      ++tried;
      MemoryFileSystem fs;
      fs.put(kDesignDefinition, old);
      {
        // The wrapper lives only in this block, so the replay afterwards sees just what the crash
        // left in `fs`. The result of the save is ignored because only the files matter here.
        FaultInjectingFileSystem crashing(fs);
        crashing.crashAt(k);
        crashing.losePowerOnCrash(losePower);
        Messages messages;
        save(fs, &crashing, messages);
      }
      const recovery::Outcome outcome = replay(fs);
      const std::string after = fs.get(kDesignDefinition);
      // Any mixture of the two images fails this, even one that still reads as a definition;
      // `reads` is checked apart from it.
      const bool whole = after == old || after == saved;
      const bool reads = definition::readDefinition(bytesOf(after)).definition.has_value();
      EXPECT_NE(outcome, recovery::Outcome::failed);
      EXPECT_TRUE(whole) << "size " << after.size();
      EXPECT_TRUE(reads);
      if (outcome != recovery::Outcome::failed && whole && reads) ++recovered;
    }
  }
  std::printf("layout save crash points: %d tried, %d recovered\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
}

TEST(FormDesignerSave, AJournalledDefinitionThatIsNoneIsNotWrittenBack) {
  std::string halfWritten = designFile();
  // A blank mark and a short file stand for the state in which a replay would normally put the
  // journalled image back.
  halfWritten[0] = ' ';
  halfWritten.resize(700);  // a rewrite cut short
  const struct {
    const char* what;
    std::string image;
    int32_t offset;
  } cases[] = {{"bytes that are no definition", std::string(1500, 'x'), 0},
               {"a definition cut inside its fields", designFile().substr(0, 1030), 0},
               {"a definition at another offset", designFile(), 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.put(kDesignDefinition, halfWritten);
    // The record carries the same database number the replay below is given, and its kind and
    // operation are those of a definition rewrite. Only the offset and the image differ from case
    // to case, so they are what gets it refused.
    journal::RecordRecovery image;
    image.database = 1;
    image.kind = journal::kDefinition;
    image.operation = update::kDefinitionRewrite;
    image.offset = c.offset;
    image.data = c.image;
    fs.put("db/recovery.tmp", journal::encodeRecord(image));
    std::vector<std::string> codes;
    auto lock = fs.open(kDesignDefinition, OpenMode::readWrite, Share::none);
    ASSERT_TRUE(lock);
    const recovery::Database db{fs, kDesignFolder, *lock, 1, 1252};
    // Called directly and not through the helper above, which discards the codes this test needs.
    EXPECT_EQ(recovery::replay(db, [&](const char* code, const std::string&) { codes.emplace_back(code); }),
              recovery::Outcome::failed);
    EXPECT_EQ(codes, std::vector<std::string>{"F003"});
    EXPECT_EQ(fs.get(kDesignDefinition), halfWritten);  // left for a rebuild, the mark still blank
  }
}

}  // namespace
}  // namespace tolmeris::test
