/*
 * Turns a field list into the bytes of a definition file and back, and builds what goes with it:
 * entry form, link file and default layout file. writeDefinitionFile creates the definition
 * without a form; appendFormLayout then reads that file back and adds the form, so it must run
 * second. Both set the mark in byte 0 to updating before the content changes and to consistent at
 * the end, and readDefinitionFile tests that mark before it parses. The targets of database links
 * are kept in the link file and matched to their fields by name.
 */
#include "definition_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "tolmeris/byte_order.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::definer {

namespace {

// No definition comes near this: 256 fields of 256 sub-fields and their checks.
constexpr size_t kDefinitionLimit = 64u << 20;

// The code is padded to three digits but not cut to them: 7 gives "tolm_007" and 1234 gives
// "tolm_1234".
std::string withCode(const std::string& root, char separator, const char* prefix, int code) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%s%03d", prefix, code);
  return root + separator + digits;
}

bool isDbLink(int type) {
  return type == kDbLink || type == kDbLinkSpan;
}

layout::PackedFont formFont() {
  return layout::defaultFont();
}

}  // namespace

// defaultFormLayout also takes the height of a row from these values: the tallest field sets the
// start of the next row.
int formValueHeight(int type) {
  switch (type) {
    case kImage:
      return 153;
    case kTable:
    case kTableMulti:
    case kMulti:
    case kMultiNotIndexed:
    case kTableSpan:
    case kTableMultiSpan:
    case kMultiSpan:
      return 50;
    default:
      return 26;
  }
}

namespace {

}  // namespace

std::string Folders::databaseFolder(int code) const {
  return withCode(databaseRoot, separator, "tolm_", code);
}

std::string Folders::databaseFile(int code, const std::string& file) const {
  return databaseFolder(code) + separator + file;
}

std::string Folders::localFolder(int code) const {
  // Windows ignores the case of names; the suite names the local folder in capitals.
  return withCode(localRoot, separator, separator == '\\' ? "TOLM_" : "tolm_", code);
}

std::string Folders::localFile(int code, const std::string& file) const {
  return localFolder(code) + separator + file;
}

// The catalogue lies in the folder of code 0, which is therefore not free for a database.
std::string Folders::catalogueFile() const {
  return databaseFile(0, catalogue::kFileName);
}

definition::Definition buildDefinition(const FieldList& list, const std::string& databaseName, const Stamp& s) {
  definition::Definition d;
  d.header = definition::makeHeader(databaseName, s.day, s.month, s.year, s.hour, s.minute, s.second,
                                    list.autonumbers.entries);
  d.options = definition::makeOptions();
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = list.nodes[i];
    definition::FieldEntry e;
    e.number = static_cast<uint16_t>(f.number);
    e.name = f.name;
    e.code = f.code;
    e.length = static_cast<uint16_t>(f.length);
    e.type = static_cast<uint16_t>(f.type);
    e.checks = f.checks;
    if (f.type == kStructure && f.structure) {
      e.structure = true;
      // A structure's own checks are dropped; what is kept of them sits on the sub-fields, and
      // readFieldList clears them in the same way.
      e.checks = {};
      uint16_t position = 0;
      for (const SubFieldSlot& slot : *f.structure) {
        // Unnamed slots use up no number: slots "A", "" and "B" are written as sub-fields 1 and 2,
        // so after reading back "B" stands in the second slot.
        if (slot.name.empty()) continue;
        if (position == definition::kMaxSubFields) break;
        definition::FieldEntry sub;
        sub.number = ++position;
        sub.name = slot.name;
        sub.code = slot.code;
        sub.type = static_cast<uint16_t>(slot.type);
        // A decimal sub-field is stored one longer than its slot says, and readFieldList takes the
        // one off again: 8 is written as 9 and read as 8. The two places must change together.
        sub.length = static_cast<uint16_t>(slot.type == kDecimal ? slot.length + 1 : slot.length);
        sub.checks.noDuplicates = slot.noDuplicates;
        e.subFields.push_back(std::move(sub));
      }
    }
    d.fields.push_back(std::move(e));
  }
  return d;
}

// Places caption and value side by side, left to right, and breaks the row when the next pair
// would pass 519. With captions 60 wide and plain fields, the first pair starts at x 10 and the
// second at 245, ending at 460; the third would start at 480 and end at 695, so it moves to x 10
// and y 40 + 26 + 7 = 73.
definition::FormLayout defaultFormLayout(const std::vector<definition::FieldEntry>& fields,
                                         const TextMeasurer& measure) {
  definition::FormLayout form;
  layout::packFont(formFont(), form.font.data());
  int x = 10, y = 40, tallest = 0;
  for (const definition::FieldEntry& f : fields) {
    if (f.type == kAutomaticCode) continue;
    // The clamp keeps a failed or huge measurement within what the 16-bit positions can hold.
    const int textWidth = std::clamp(measure(f.name), 0, 0x7FFF);
    const int valueWidth = f.type == kImage ? 200 : 150;
    // A field that does not fit begins a new row; on an empty row it stays.
    if (x > 10 && x + textWidth + valueWidth + 5 > 519) {
      y += tallest + 7;
      x = 10;
      tallest = 0;
    }
    const int h = formValueHeight(f.type);
    auto w = [](int v) { return static_cast<uint16_t>(v); };
    form.items.push_back({f.name, w(x), w(y), w(textWidth), 26, w(f.number + 500), kCaptionSlot});
    form.items.push_back({f.name, w(x + textWidth + 5), w(y), w(valueWidth), w(h), w(f.number + 100), f.type});
    tallest = std::max(tallest, h);
    x += textWidth + valueWidth + 25;
  }
  // Each placed field moves x on by at least 175, so x is 10 here only when none was placed, and
  // the height is then 50. A form higher than 350 keeps the initial height of FormLayout.
  const int height = x == 10 ? y + 10 : y + tallest + 20;
  if (height <= 350) form.height = static_cast<uint16_t>(height);
  return form;
}

int writeDefinitionFile(FileSystem& fs, const std::string& path, const FieldList& list, const std::string& databaseName,
                        const Stamp& stamp, bool emptyHeader, MessageSink& sink) {
  // Tested before the file is opened, because createAlways would already have emptied an existing
  // definition.
  if (auto number = list.duplicateNumber()) {
    sink.show("A090", std::to_string(*number));
    return -1;
  }
  definition::Definition d = buildDefinition(list, databaseName, stamp);
  if (emptyHeader) {
    d.header.fill(0);
    d.options.fill(0);
  }
  // Set after the header may have been cleared, so that the mark survives. A write cut short then
  // leaves a file that readDefinitionFile reports as needing recovery.
  d.header[definition::kMark] = definition::kMarkUpdating;
  const std::string bytes = definition::writeDefinition(d);
  auto file = fs.open(path, OpenMode::createAlways, Share::none);
  const uint8_t mark = definition::kMarkConsistent;
  // The first flush has to come before the consistent mark is written; otherwise the mark could
  // reach the disk ahead of the content it vouches for.
  if (!file || !file->write(0, bytes.data(), bytes.size()) || !file->flush() || !file->write(0, &mark, 1) ||
      !file->flush()) {
    sink.show("F002", path);
    return -1;
  }
  return 1;
}

int appendFormLayout(FileSystem& fs, const std::string& path, const TextMeasurer& measure, MessageSink& sink) {
  std::string bytes;
  if (!readWholeFile(fs, path, &bytes, kDefinitionLimit)) {
    sink.show("F002", path);
    return -1;
  }
  auto read = definition::readDefinition(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!read.definition) {
    sink.show("F002", path);
    return -1;
  }
  definition::Definition d = std::move(*read.definition);
  d.layout = defaultFormLayout(d.fields, measure);
  // The block's bytes do not depend on where it lies: it goes at the end of
  // the file as it stands, older blocks included.
  const std::string withLayout = definition::writeDefinition(d);
  const size_t end = bytes.size();
  definition::Definition plain = d;
  plain.layout.reset();
  // The form's block is found by writing the definition twice, with and without it: if the plain
  // one has 900 bytes and the other 1000, the last 100 are the block. This needs the writer to put
  // the form last.
  const size_t writtenWithout = definition::writeDefinition(plain).size();
  const std::string layoutBytes = withLayout.substr(writtenWithout);
  uint8_t offset[4];
  packLong(static_cast<int32_t>(end), offset);
  auto file = fs.open(path, OpenMode::readWrite, Share::none);
  const uint8_t blank = definition::kMarkUpdating, mark = definition::kMarkConsistent;
  // The updating mark is flushed before the block and its offset are touched, and the consistent
  // mark follows only after they are flushed. A failure in between leaves the file marked as
  // updating, not as a whole definition with a wrong offset.
  if (!file || !file->write(0, &blank, 1) || !file->flush() ||
      !file->write(end, layoutBytes.data(), layoutBytes.size()) || !file->write(definition::kLayoutOffset, offset, 4) ||
      !file->flush() || !file->write(0, &mark, 1) || !file->flush()) {
    sink.show("F002", path);
    return -1;
  }
  return 1;
}

// Works on bytes alone and shows no message. The list is put into the result only at the end, so
// an early return for damage or a repeated number leaves it empty.
ListReadResult readFieldList(std::span<const uint8_t> file, bool withAutonumbers) {
  ListReadResult result;
  auto read = definition::readDefinition(file);
  if (!read.definition) {
    result.status = ListReadStatus::damaged;
    return result;
  }
  const definition::Definition& d = *read.definition;
  FieldList list;
  list.nodes.clear();
  std::set<int> numbers;
  for (const definition::FieldEntry& e : d.fields) {
    if (e.checks.unknownTag) {
      result.status = ListReadStatus::damaged;
      return result;
    }
    if (!numbers.insert(e.number).second) {
      result.status = ListReadStatus::duplicateNumber;
      result.dbLinkFields = e.number;  // the number, for the message
      return result;
    }
    FieldDef f;
    f.number = e.number;
    f.name = e.name;
    f.code = e.code;
    f.length = e.length;
    f.type = e.type;
    f.checks = e.checks;
    if (e.structure) {
      f.checks = {};
      SubFieldTable table = makeSubFieldTable();
      // Sub-fields beyond the size of the table are dropped, and slots beyond the stored
      // sub-fields stay as makeSubFieldTable made them.
      for (size_t k = 0; k < e.subFields.size() && k < table.size(); ++k) {
        const definition::FieldEntry& s = e.subFields[k];
        if (s.checks.unknownTag) {
          result.status = ListReadStatus::damaged;
          return result;
        }
        table[k].name = s.name;
        table[k].code = s.code;
        table[k].type = s.type;
        // A stored length of 0 stays 0 instead of becoming -1.
        table[k].length = s.type == kDecimal && s.length > 0 ? s.length - 1 : s.length;
        table[k].noDuplicates = s.checks.noDuplicates;
      }
      f.structure = std::move(table);
    }
    if (isDbLink(f.type)) ++result.dbLinkFields;
    list.nodes.push_back(std::move(f));
  }
  if (withAutonumbers) list.autonumbers.entries = d.autonumbers();
  // The tail takes the number after the last field's, or 1 when there are no fields.
  list.appendTail(list.nodes.empty() ? 1 : list.nodes.back().number + 1);
  result.list = std::move(list);
  return result;
}

ListReadResult readDefinitionFile(FileSystem& fs, const std::string& path, const std::string& dbLinkPath,
                                  MessageSink& sink, bool withAutonumbers) {
  ListReadResult result;
  if (!fs.exists(path)) {
    sink.show("A116", "");
    result.status = ListReadStatus::missing;
    return result;
  }
  std::string bytes;
  if (!readWholeFile(fs, path, &bytes, kDefinitionLimit)) {
    sink.show("F002", path);
    result.status = ListReadStatus::unreadable;
    return result;
  }
  // An empty file counts as an interrupted write. This status and damaged come back without a
  // message, unlike a missing or unreadable file.
  if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != definition::kMarkConsistent) {
    result.status = ListReadStatus::needsRecovery;
    return result;
  }
  result = readFieldList(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                         withAutonumbers);
  if (result.status == ListReadStatus::duplicateNumber) {
    sink.show("A090", std::to_string(result.dbLinkFields));
    return result;
  }
  // The link file is read only when the definition has link fields and autonumbers were asked for;
  // without them the fields come back with no linked database filled in.
  if (!result.list || result.dbLinkFields == 0 || !withAutonumbers) return result;
  std::string links;
  if (!readWholeFile(fs, dbLinkPath, &links, kDefinitionLimit) ||
      !decodeDbLinks(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(links.data()), links.size()),
                     *result.list, sink)) {
    // The whole list is given up when the links fail, so the caller does not get link fields whose
    // targets are missing or only partly set.
    result.list.reset();
    result.status = ListReadStatus::unreadable;
  }
  return result;
}

int countDbLinkFields(const FieldList& list) {
  int n = 0;
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) n += isDbLink(list.nodes[i].type) ? 1 : 0;
  return n;
}

std::string encodeDbLinks(const FieldList& list) {
  std::vector<dblink::Entry> entries;
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = list.nodes[i];
    if (isDbLink(f.type)) entries.push_back({f.name, f.linkedDatabase});
  }
  return dblink::encode(entries);
}

// Entries are matched by field name and not by position. When this returns false, fields matched
// earlier may already hold their new database, so the list must not be used further.
bool decodeDbLinks(std::span<const uint8_t> file, FieldList& list, MessageSink& sink) {
  const auto links = dblink::decode(file);
  if (!links) return false;
  const int expected = countDbLinkFields(list);
  const size_t entries = std::min<size_t>(static_cast<size_t>(links->count), static_cast<size_t>(expected));
  // Surplus entries are ignored but missing ones are an error: with 3 link fields, a file of 5
  // entries uses the first 3 and a file of 2 is refused.
  if (entries < static_cast<size_t>(expected) || links->entries.size() < entries) return false;
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < entries; ++i) {
    const dblink::Entry& e = links->entries[i];
    bool found = false;
    for (size_t k = 0; k < count; ++k) {
      if (list.nodes[k].name == e.field) {
        list.nodes[k].linkedDatabase = e.database;
        found = true;
        break;
      }
    }
    if (!found) {
      sink.show("A092", "");
      return false;
    }
  }
  return true;
}

// Builds a single layout with one item for each field that is neither an image nor an automatic
// code, in list order. An item refers to its field by code, so it holds only while the codes stay
// the same.
std::string defaultLayoutFile(const std::vector<definition::FieldEntry>& fields) {
  layout::PackedFont d = formFont();
  layout::LayoutEntry e;
  e.name = "standard";
  e.pageWidth = 210;
  e.pageHeight = 297;
  e.topMargin = 25;
  e.bottomMargin = 25;
  e.leftMargin = 30;
  e.rightMargin = 30;
  e.font = d;
  // These equal the page less its margins, 210 - 30 - 30 and 297 - 25 - 25, but are written as
  // constants and do not follow a change above.
  e.word302 = 150;
  e.word304 = 247;
  e.fieldCode = "0";
  for (const definition::FieldEntry& f : fields) {
    if (f.type == kImage || f.type == kAutomaticCode) continue;
    layout::Item item;
    item.font = d;
    layout::SubItem s;
    s.firstFont = d;
    s.code = f.code;
    s.valueFont = d;
    s.secondFont = d;
    item.subItems.push_back(std::move(s));
    e.items.push_back(std::move(item));
  }
  return layout::writeLayoutFile({e});
}

// Changes only the definition in memory; the caller has to write it. The two option bytes are
// passed in so that a rebuilt definition can carry over the values of the one it replaces.
void resetCounters(definition::Definition& d, uint8_t stopWords, uint8_t firstKeyRule) {
  d.setOptionLong(definition::kNextRecord, 0);
  d.setOptionLong(definition::kLiveRecords, 0);
  d.setOptionByte(definition::kStopWords, stopWords);
  d.setOptionByte(definition::kKeyRuleFirst, firstKeyRule);
}

}  // namespace tolmeris::definer
