/*
 * Turns a FixtureDatabase held in memory into the files of a database folder. The definition, the
 * layout and the record store are each built as values first, and only writeFixtureDatabase
 * touches the disk, so a test can also take one of those parts alone. It creates the folders from
 * the root down, writes the database's own files, and last reads, changes and rewrites the
 * catalogue that the databases under one root share.
 */
#include "database_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "test_support.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::test {

namespace {

// Code 0 gives the system folder, tolm_000, and code 7 gives tolm_007. The three digits are a
// minimum: 1234 gives tolm_1234.
std::string folderOf(const std::string& root, int code) {
  char name[16];
  std::snprintf(name, sizeof name, "tolm_%03d", code);
  return root + separator() + name;
}

}  // namespace

definition::FieldEntry field(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                             uint16_t length) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

std::vector<definition::FieldEntry> standardFields() {
  return {field(1, "Titolo", "TIT", kFullText, 2000), field(2, "Numero", "NUM", kAlphanumeric, 10),
          field(3, "Data", "DAT", kDate, 10)};
}

definition::Definition fixtureDefinition(const FixtureDatabase& db) {
  definition::Definition d;
  d.header = definition::makeHeader(db.name, 1, 3, 2024, 10, 20, 30, db.autonumbers);
  d.options = definition::makeOptions();
  // Deleted records keep their numbers, so they count here but not among the live ones: three
  // records with one deleted give a next record number of 4 and a live count of 2. A nonzero
  // nextRecord in the fixture overrides this count.
  const auto counted = static_cast<int32_t>(db.records.size() + 1);
  d.setOptionLong(definition::kNextRecord, db.nextRecord == 0 && !db.records.empty() ? counted : db.nextRecord);
  // The live-record count, as indexing and deletion keep it.
  d.setOptionLong(definition::kLiveRecords,
                  static_cast<int32_t>(std::count_if(db.records.begin(), db.records.end(),
                                                     [](const FixtureRecord& r) { return !r.deleted; })));
  d.setOptionByte(definition::kTextsCoded, db.textsCoded ? 1 : 0);
  d.fields = db.fields;
  if (db.withFormLayout) {
    definition::FormLayout form;
    layout::PackedFont font;
    font.height = 8;
    font.weight = 400;
    font.outPrecision = 1;
    font.clipPrecision = 2;
    font.quality = 1;
    font.pitchAndFamily = 0x22;
    font.face = layout::kDefaultFace;
    layout::packFont(font, form.font.data());
    uint16_t y = 40;
    // Each field gives a caption and a value item at the same y, with the numbers told apart by
    // their base: field 2 gets 502 and 102. Rows fall at y = 40, 73, 106; an automatic code is
    // skipped before y advances, so it leaves no gap.
    for (const definition::FieldEntry& f : db.fields) {
      if (f.type == kAutomaticCode) continue;
      form.items.push_back({f.name, 10, y, 100, 26, static_cast<uint16_t>(f.number + 500), kCaptionSlot});
      form.items.push_back({f.name, 115, y, 150, 26, static_cast<uint16_t>(f.number + 100), f.type});
      y += 33;
    }
    d.layout = form;
  }
  return d;
}

layout::LayoutEntry fixtureLayout(const FixtureDatabase& db) {
  layout::LayoutEntry e;
  e.name = "Standard";
  e.pageWidth = 210;
  e.pageHeight = 297;
  e.topMargin = e.bottomMargin = 20;
  e.leftMargin = e.rightMargin = 25;
  e.font.height = -13;
  e.font.weight = 400;
  e.font.face = "Times New Roman";
  // Each field becomes one item captioned with its name, whose single sub-item refers to the field
  // by its code. Automatic codes are included here, unlike in the form.
  for (const definition::FieldEntry& f : db.fields) {
    layout::Item item;
    item.text = f.name;
    item.font.face = layout::kDefaultFace;
    item.font.height = -13;
    item.font.weight = 700;
    layout::SubItem sub;
    sub.code = f.code;
    sub.valueFont.face = "Times New Roman";
    sub.valueFont.height = -13;
    sub.valueFont.weight = 400;
    item.subItems.push_back(sub);
    e.items.push_back(item);
  }
  return e;
}

RecordStoreFiles recordStoreFiles(const std::vector<FixtureRecord>& list, bool coded) {
  RecordStoreFiles files;
  for (const FixtureRecord& r : list) {
    const std::string plain = records::composeRecordText(r.values);
    const std::string stored = coded ? TextCodec::builtin().encode(plain) : plain;
    records::RecordPnt entry;
    // The offset is the size of the text so far, so it must be taken before this record's text is
    // appended. With stored texts of 12, 9 and 5 bytes and the second deleted, the offsets are 0,
    // -1 and 12 + 9 = 21.
    entry.textOffset = r.deleted ? records::kNone : static_cast<int32_t>(files.text.size());
    // Counts the bytes as stored, after any coding, since that is what a reader has to fetch from
    // the text file.
    entry.textLength = static_cast<int32_t>(stored.size());
    files.text += stored;
    uint8_t bytes[records::kPntEntrySize];
    records::packPnt(entry, bytes);
    files.pnt.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  return files;
}

void writeFixtureDatabase(const std::string& root, const FixtureDatabase& db) {
  FileSystem& fs = platformFileSystem();
  fs.makeDirectory(root);
  const std::string system = folderOf(root, 0);
  fs.makeDirectory(system);
  const std::string folder = folderOf(root, db.code);
  fs.makeDirectory(folder);
  writeFile(folder + separator() + "fdef.def", definition::writeDefinition(fixtureDefinition(db)));
  writeFile(folder + separator() + "flayout.def", layout::writeLayoutFile({fixtureLayout(db)}));
  // A fixture without records gets neither store file, rather than two empty ones.
  if (!db.records.empty()) {
    const RecordStoreFiles store = recordStoreFiles(db.records, db.textsCoded);
    writeFile(folder + separator() + records::kPntFile, store.pnt);
    writeFile(folder + separator() + records::kTextFile, store.text);
  }

  const std::string cataloguePath = system + separator() + catalogue::kFileName;
  std::string existing;
  readWholeFile(fs, cataloguePath, &existing);
  // A database written again keeps its one record: a code twice is a
  // damaged catalogue. A catalogue that a test damaged is written anew.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(existing.data()), existing.size());
  // The span only views the string read above, so that string must stay unchanged until the
  // records have been read out of it.
  auto records = catalogue::isSound(bytes) ? catalogue::readCatalogue(bytes) : std::vector<catalogue::RecordCatalogo>{};
  const catalogue::RecordCatalogo record{db.code, db.name, db.kind};
  // The match is by code alone: writing a code again with another name or kind replaces its record
  // in place, and a new code goes to the end.
  auto same = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.code == db.code; });
  if (same != records.end()) *same = record;
  else records.push_back(record);
  auto file = catalogue::writeCatalogue(records);
  // Thrown before the catalogue file is touched, so the old catalogue stays as it was, though the
  // database's own files have been written by then.
  if (!file) throw std::runtime_error("fixture database cannot be catalogued: " + db.name);
  writeFile(cataloguePath, *file);
}

}  // namespace tolmeris::test
