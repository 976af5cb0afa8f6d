/*
 * Decodes the list's bytes into entries and builds changed lists from them by joining stored
 * records, touching no file itself. Adding and removing both start with readDictionaryList, look
 * up an entry through findEntry and hand the new bytes to the caller. Since each entry keeps its
 * original record, bytes that the decoder does not interpret survive a change, while a partial
 * record at the end is lost.
 */
#include "dictionary_list.h"

#include <cstdio>
#include <set>

#include "tolmeris/byte_order.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Three digits cannot overflow: "042" gives 42, and one non-digit makes the whole number 0, which
// lies outside the range given out.
int numberOf(std::string_view digits) {
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::vector<DictionaryEntry> readDictionaryList(std::span<const uint8_t> list) {
  using namespace tolmeris::thesaurus;
  std::vector<DictionaryEntry> entries;
  ByteReader r(list);
  for (size_t at = 0; r.has(at, kListRecordBytes); at += kListRecordBytes) {
    const auto bytes = r.bytesAt(at, kListRecordBytes);
    const std::string_view record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    DictionaryEntry e;
    e.record = std::string(record);
    e.name = std::string(trimmed(record.substr(0, kListNameBytes)));
    e.kind = static_cast<uint8_t>(record[kListKind]);
    e.fileName = std::string(trimmed(record.substr(kListFileName, kListFileNameBytes)));
    e.number = numberOf(record.substr(kListNumber, 3));
    entries.push_back(std::move(e));
  }
  return entries;
}

// The pointer leads into `entries` and holds only while that vector is unchanged.
const DictionaryEntry* findEntry(const std::vector<DictionaryEntry>& entries, std::string_view name, uint8_t kind) {
  for (const DictionaryEntry& e : entries) {
    if (e.kind == kind && e.name == name) return &e;
  }
  return nullptr;
}

std::string dictionaryFileName(uint8_t kind, int number) {
  char name[16];
  std::snprintf(name, sizeof name, kind == thesaurus::kKindSynonyms ? "sino_%03d.ths" : "dict_%03d.ths", number);
  return name;
}

NameCheck checkName(std::string_view typed, std::string* name) {
  // Tested before trimming, so a name of blanks alone is leadingBlank, not empty; `name` is
  // written only on ok.
  if (!typed.empty() && typed.front() == ' ') return NameCheck::leadingBlank;
  const std::string_view cut = trimmed(typed);
  if (cut.empty()) return NameCheck::empty;
  *name = std::string(cut.substr(0, thesaurus::kListNameBytes));
  return NameCheck::ok;
}

std::optional<ListChange> withDictionaryAdded(std::span<const uint8_t> list, std::string_view name, uint8_t kind,
                                              bool replacing) {
  const std::vector<DictionaryEntry> entries = readDictionaryList(list);
  const DictionaryEntry* replaced = replacing ? findEntry(entries, name, kind) : nullptr;
  std::set<int> used;
  // The replaced entry's number counts as used too: with 1, 2 and 3 held, replacing 2 gives the
  // new record 4.
  for (const DictionaryEntry& e : entries) used.insert(e.number);
  int number = kFirstNumber;
  while (number <= kLastNumber && used.count(number)) ++number;
  if (number > kLastNumber) return std::nullopt;

  ListChange change;
  change.number = number;
  change.fileName = dictionaryFileName(kind, number);
  const std::string record = thesaurus::listRecord(name, kind, change.fileName);
  bool placed = false;
  for (const DictionaryEntry& e : entries) {
    if (&e == replaced) continue;
    // With 1, 2 and 5 held, the new 3 goes in just before 5.
    if (!placed && e.number > number) {
      change.list += record;
      placed = true;
    }
    change.list += e.record;
  }
  if (!placed) change.list += record;
  return change;
}

std::optional<std::string> withDictionaryRemoved(std::span<const uint8_t> list, std::string_view name, uint8_t kind) {
  const std::vector<DictionaryEntry> entries = readDictionaryList(list);
  const DictionaryEntry* gone = findEntry(entries, name, kind);
  if (!gone) return std::nullopt;
  std::string out;
  for (const DictionaryEntry& e : entries) {
    // Compared by address, so a second record of the same name and kind stays.
    if (&e != gone) out += e.record;
  }
  return out;
}

}  // namespace tolmeris::thesauri
