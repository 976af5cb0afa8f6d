/*
 * Keeps field values unique, hands out automatic code numbers and extends the value lists of table
 * fields. A uniqueness check brings the value to the key form of its type, asks the field's key
 * index and then compares it with the live records of the store. Lookups return 1 when the value
 * is absent, 0 when it is taken and -1 when a file could not be read. An automatic code is checked
 * this way before its number is claimed in the definition file, which is open to no one else
 * meanwhile. Problems are reported through the host.
 */
#include "tolmeris/unique_keys.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/value_list.h"
#include "tolmeris/value_rules.h"

namespace tolmeris::entry {

namespace {

using definition::FieldEntry;

// Types whose stored value the store check compares.
bool comparedInStore(uint16_t type) {
  // For types outside this list the store lookup answers absent without opening the store.
  switch (type) {
    case kTextFile:
    case kAlphanumeric:
    case kTable:
    case 9:
    case kDate:
    case 11:
    case kCurrency:
    case kNumericRange:
    case kInteger:
    case kAutonumber:
    case kDecimal:
    case kAlphanumericSpan:
    case kTableSpan:
    case kDateSecondForm:
      return true;
    default:
      return false;
  }
}

int duplicate(const EntryDatabase& db, const FieldEntry& field, std::string_view value) {
  db.host.message("Q046", std::string(value), field.name);
  // The 0 is passed on by controllaUnico as its answer for a value already taken.
  return 0;
}

// Returns 1 when the list holds the values, or when there was nothing to add, and -1 after a
// reported failure.
int addToTable(const EntryDatabase& db, int fieldNumber, const std::vector<std::string_view>& values) {
  const FieldEntry* field = db.field(fieldNumber);
  if (!field || values.empty()) return 1;
  const std::string name = value_list::fileName(fieldNumber);
  WaitResult wait;
  // The file is shared with no one, so no other user can add the same value between the reading
  // and the append.
  auto file = openWaiting(db.fs, db.file(name), OpenMode::openOrCreate, Share::none, db.host, &wait);
  uint64_t size = 0;
  if (!file || !file->size(&size)) {
    db.host.message("F002", name);
    return -1;
  }
  // Checked before the buffer is allocated, so a huge file is refused without being loaded.
  if (size > value_list::kMaxBytes) {
    db.host.message("F003", name);
    return -1;
  }
  const size_t length = field->length;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size && !file->readExact(0, bytes.data(), bytes.size())) {
    db.host.message("F002", name);
    return -1;
  }
  // A damaged list is named and left as it is, never extended.
  if (!value_list::isSound(bytes, length)) {
    db.host.message("F003", db.file(name));
    return -1;
  }
  // A value is new when no record holds it, compared exactly up to the
  // record's NUL: a deleted record ("*") or one padded with blanks is
  // another value.
  std::vector<std::string> present = value_list::values(bytes, length);
  uint64_t end = value_list::appendOffset(size, length);
  for (std::string_view v : values) {
    // Values are cut to the field's length before they are compared. With a length of 3, "ABCD"
    // and "ABCE" are both "ABC" and give one record.
    const std::string value(v.substr(0, length));
    if (value.empty() || std::find(present.begin(), present.end(), value) != present.end()) continue;
    const std::string record = value_list::record(value, length);
    if (!file->write(end, record.data(), record.size())) {
      db.host.message("F002", name);
      return -1;
    }
    end += length;
    // Remembered at once, so a value repeated within this call is written only once.
    present.push_back(value);
  }
  if (!file->flush()) {
    db.host.message("F002", name);
    return -1;
  }
  return 1;
}

}  // namespace

const FieldEntry* EntryDatabase::field(int number) const {
  for (const auto& f : fields) {
    // The pointer leads into fields and is good only while that container is unchanged.
    if (f.number == number) return &f;
  }
  return nullptr;
}

// Gives the form in which two values of the field are compared, so different spellings of one
// value can meet. False means that the value doesn't fit the field's type.
bool uniqueKeyForm(const FieldEntry& field, std::string_view value, std::string* key) {
  using namespace indexing;
  std::string stored;
  switch (field.type) {
    case kDate:
    case kDateSecondForm:
      return checkDate(value, field.length, true, key) == kOk;
    case kCurrency:
      return checkCurrency(value, field.length, key) == kOk;
    case kNumericRange:
      return checkRange(value, field.length, key) == kOk;
    case kInteger:
      return checkInteger(value, field.length, &stored, key) == kOk;
    case kDecimal: {
      // A value as typed ("12,5") is first given its stored form.
      std::string typed;
      if (value.find(',') != std::string_view::npos || value.find('|') == std::string_view::npos) {
        if (fdati::formattaNumeroCampo(kDecimal, field.length, value, &typed)) return false;
        // The view now points into typed, which has to live until checkDecimal has run.
        value = typed;
      }
      return checkDecimal(value, field.length, '|', false, &stored, key) == kOk;
    }
    case 9:
    case 11:
      return specialKey(field.type, value, key) == kOk;
    default:
      // Other types are compared as text, with trailing blanks ignored.
      key->assign(cutTrailingBlanks(value));
      return true;
  }
}

int cercaChiaveFind(const EntryDatabase& db, int fieldNumber, std::string_view value) {
  const FieldEntry* field = db.field(fieldNumber);
  std::string key;
  // A value without a key can't be in the index, so it counts as absent here and is left to the
  // store lookup.
  if (!field || !uniqueKeyForm(*field, value, &key) || key.empty()) return 1;
  const size_t length = keyindex::keyLength(*field, 0);
  WaitResult wait;
  auto index = openWaiting(db.fs, db.file(keyindex::keyIndexFileName(fieldNumber, 0, keyindex::kValueKey)),
                           OpenMode::read, Share::readWrite, db.host, &wait);
  // No index yet, or the user would not wait: nothing is indexed.
  if (!index || length == 0) return 1;
  keyindex::ReadStatus status;
  const int64_t at = keyindex::findKey(*index, length, key, &status);
  uint8_t postings[4];
  // The 4 bytes after a found key lead to its records. They are read only when the key was found,
  // since a negative position means absent.
  if (status != keyindex::ReadStatus::ok ||
      (at >= 0 && !index->readExact(static_cast<uint64_t>(at) + length, postings, 4))) {
    db.host.message("F003", db.file(keyindex::keyIndexFileName(fieldNumber, 0, keyindex::kValueKey)));
    return -1;
  }
  // A key whose records were all removed counts as absent.
  return at >= 0 && unpackLong(postings) != keyindex::kNone ? 0 : 1;
}

int cercaValoreArchivio(const EntryDatabase& db, int fieldNumber, std::string_view value) {
  const FieldEntry* field = db.field(fieldNumber);
  if (!field || !comparedInStore(field->type) || db.storePath.empty() || !db.fs.exists(db.storePath)) return 1;
  // A field's place in the definition is also the place of its value in a split record, so the
  // index is needed and not just the entry.
  const auto position =
      std::find_if(db.fields.begin(), db.fields.end(), [&](const FieldEntry& f) { return f.number == fieldNumber; }) -
      db.fields.begin();
  std::string key;
  // A value that doesn't fit its type is compared as plain text. Stored values get the same
  // treatment below, so both sides are in the same form.
  if (!uniqueKeyForm(*field, value, &key)) key.assign(indexing::cutTrailingBlanks(value));
  // The store is read in one piece, into memory kept from one check to the next.
  thread_local std::string bytes;
  FileError error = FileError::none;
  if (!readWholeFile(db.fs, db.storePath, &bytes, 0x7FFFFFFF, &error)) {
    if (error == FileError::io)
      db.host.message("F003", db.storePath);
    else
      db.host.message("F002", db.storePath);
    return -1;
  }
  fdati::Catalogue catalogue;
  if (fdati::readCatalogue(bytes, &catalogue, false) != fdati::CatalogueStatus::ok) {
    db.host.message("E015", db.storePath);
    return -1;
  }
  const auto live = catalogue.live();
  // These are views into bytes, which must stay unchanged during the loop.
  std::vector<std::string_view> values;
  std::string other;
  for (size_t n = 0; n < live.size(); ++n) {
    // Record numbers count the live records from 1, hence n + 1.
    if (static_cast<int32_t>(n + 1) == db.currentRecord) continue;  // the record being rewritten
    const std::string_view body =
        std::string_view(bytes).substr(static_cast<size_t>(live[n].start), static_cast<size_t>(live[n].length));
    // A body that doesn't split into the field values can't be compared and is passed over.
    if (!fdati::splitBody(body, db.fields.size(), &values)) continue;
    const std::string_view stored = values[static_cast<size_t>(position)];
    if (!uniqueKeyForm(*field, stored, &other)) other.assign(indexing::cutTrailingBlanks(stored));
    if (!other.empty() && compareKeyTexts(other, key) == 0) return 0;
  }
  return 1;
}

int controllaUnico(const EntryDatabase& db, int fieldNumber, std::string_view value) {
  const FieldEntry* field = db.field(fieldNumber);
  value = indexing::cutTrailingBlanks(value);
  if (!field || value.empty()) return 1;
  // The index is asked first, and the store only if the value wasn't found there. A missing index
  // answers absent, so the store is what catches values that were never indexed.
  for (auto lookup : {cercaChiaveFind, cercaValoreArchivio}) {
    const int r = lookup(db, fieldNumber, value);
    // The lookup has already told the user about the failure, so no duplicate is reported on top
    // of it.
    if (r < 0) return r;
    if (r == 0) return duplicate(db, *field, value);
  }
  return 1;
}

int controllaUnicoLista(const EntryDatabase& db, int fieldNumber, std::vector<std::string>& values) {
  for (auto& v : values) {
    // Trimmed in place, so the caller gets the cut values back. The first value refused ends the
    // loop and leaves the later ones as they were.
    v.resize(indexing::cutTrailingBlanks(v).size());
    if (v.empty()) continue;
    if (const int r = controllaUnico(db, fieldNumber, v); r != 1) return r;
  }
  return 1;
}

// Reads the number out of a code, or returns -1 after a message. With the prefix "AB" and 4
// digits, "AB0012" gives 12; text after the digits is not looked at.
int64_t numeroCodiceAutomatico(const FieldEntry& field, const AutonumberSlot& slot, std::string_view text,
                               EntryHost& host) {
  if (text.compare(0, slot.prefix.size(), slot.prefix) != 0) {
    host.message("E025", field.name, slot.prefix);
    return -1;
  }
  size_t end = slot.prefix.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // The run of digits must have exactly the set width. Nine digits is the limit so that the number
  // and its successor fit 32 bits: 999999999 is below 2147483647.
  if (static_cast<int>(end - slot.prefix.size()) != slot.digits || slot.digits > 9) {
    host.message("E022", field.name, std::to_string(slot.digits));
    return -1;
  }
  return slot.digits ? std::stoll(std::string(text.substr(slot.prefix.size(), end - slot.prefix.size()))) : 0;
}

// Claims number n, or a higher one if the file has moved on, and writes the code to text. The
// caller must hold the file alone from the read to the write, or two users could get the same
// number.
int prendiNumeroAutomatico(File& definitionFile, const FieldEntry& field, AutonumberSlot& slot, int64_t n,
                           EntryHost& host, const std::function<int(const std::string&)>& check, std::string& text) {
  constexpr size_t kTableBytes = definition::kAutonumberEntrySize * definition::kAutonumberEntries;
  uint8_t table[kTableBytes];
  if (!definitionFile.readExact(definition::kAutonumberTable, table, kTableBytes)) {
    host.message("F003", "FDEF.DEF");
    return 0;
  }
  size_t entry = 0;
  while (entry < definition::kAutonumberEntries &&
         std::memcmp(table + entry * definition::kAutonumberEntrySize, field.code.data(),
                     std::min<size_t>(3, field.code.size())) != 0) {
    ++entry;
  }
  if (entry == definition::kAutonumberEntries || field.code.size() != 3) {
    host.message("E025", field.name, "");
    return 0;
  }
  const size_t nextAt = entry * definition::kAutonumberEntrySize + 14;
  const int32_t next = unpackLong(table + nextAt);
  const auto compose = [&](int64_t number) {
    std::string digits = std::to_string(number);
    // Pads with zeros to the set width: 12 with 4 digits becomes "0012". A number that is too wide
    // is not cut, which the length test below relies on.
    return slot.prefix + std::string(digits.size() < size_t(slot.digits) ? slot.digits - digits.size() : 0, '0') +
           digits;
  };
  if (next > n) {
    // Another user took the number meanwhile: the next free one is given, once it is checked too.
    host.message("E024", field.name);
    n = next;
    const std::string raised = compose(n);
    // The counter has outgrown its digits: with 4 of them, 10000 makes the code one character too
    // long.
    if (raised.size() != slot.prefix.size() + size_t(slot.digits)) {
      host.message("E022", field.name, std::to_string(slot.digits));
      return 0;
    }
    // The caller's text is still unchanged here, so a refused code leaves the entry as it was
    // typed.
    if (check(raised) != 1) return 0;
  }
  text = compose(n);
  // The stored counter only ever goes up; a number below it leaves the file untouched.
  if (n + 1 > next) {
    uint8_t raised[4];
    packLong(static_cast<int32_t>(n + 1), raised);
    if (!definitionFile.write(definition::kAutonumberTable + nextAt, raised, 4) || !definitionFile.flush()) {
      host.message("F002", "FDEF.DEF");
      return 0;
    }
  }
  slot.counter = static_cast<int32_t>(n + 1);
  return 1;
}

// Returns 1 when the code may be used and 0 when it may not. With the counter at 20, a code
// numbered 12 is accepted as it is, 20 takes the number from the file, and 25 asks the user first.
int codiceAutomatico(const EntryDatabase& db, int fieldNumber, AutonumberSlot& slot, std::string& text) {
  const FieldEntry* field = db.field(fieldNumber);
  if (!field) return 0;
  const int64_t n = numeroCodiceAutomatico(*field, slot, text, db.host);
  if (n < 0) return 0;
  if (controllaUnico(db, fieldNumber, text) != 1) return 0;
  // Declining still accepts the code, but the counter is not raised to it.
  if (n > slot.counter && !db.host.confirm("E023")) return 1;
  // A number below the counter needs no change to the definition file, so the file isn't opened.
  if (n < slot.counter) return 1;

  WaitResult wait;
  auto file = openWaiting(db.fs, db.file("fdef.def"), OpenMode::readWrite, Share::none, db.host, &wait);
  if (!file) {
    // A user who chose not to wait gets no message; only a real failure is reported.
    if (wait == WaitResult::failed) db.host.message("F002", "FDEF.DEF");
    return 0;
  }
  // The definition file stays open during the uniqueness check of a raised number, so the number
  // can't be taken by someone else in between.
  return prendiNumeroAutomatico(
      *file, *field, slot, n, db.host, [&](const std::string& code) { return controllaUnico(db, fieldNumber, code); },
      text);
}

int aggiungiValoreTabella(const EntryDatabase& db, int fieldNumber, std::string_view value) {
  value = indexing::cutTrailingBlanks(value);
  if (value.empty()) return 1;
  return addToTable(db, fieldNumber, {value});
}

int aggiungiTabella(const EntryDatabase& db, int fieldNumber, const std::vector<std::string>& values) {
  std::vector<std::string_view> cut;
  // The views point into values, which outlives the call below. Values that are empty after the
  // cut are skipped by addToTable.
  for (const auto& v : values) cut.push_back(indexing::cutTrailingBlanks(v));
  return addToTable(db, fieldNumber, cut);
}

}  // namespace tolmeris::entry
