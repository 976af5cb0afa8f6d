// Feeds damaged key indexes and stores of entered records to the checks of
// values that must not repeat (the input is laid out as unique_keys_fuzz.h
// says): no read passes a file's end, a refusal always names the value
// ("Q046") and an error its file; a value the index lookup calls indexed is
// held by a record of the index with postings, and over an index in key
// order the lookup finds exactly the keys it holds. The checks read no
// postings pool: a key is indexed while its postings offset is not -1.
#include "unique_keys_fuzz.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "entry_test_host.h"
#include "memory_file_system.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/unique_keys.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

const std::vector<definition::FieldEntry>& fields() {
  static const std::vector<definition::FieldEntry> f = test::uniqueKeysFuzzFields();
  return f;
}

const std::string& definitionBytes() {
  static const std::string bytes = test::uniqueKeysFuzzDefinition();
  return bytes;
}

bool said(const test::RecordingEntryHost& host, const char* code) {
  const auto codes = host.codes();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The index lookup against a walk of every record of the index.
void checkIndexLookup(const EntryDatabase& db, const definition::FieldEntry& f, const std::string& value,
                      const std::string& index) {
  const int found = cercaChiaveFind(db, f.number, value);
  if (found != 0 && found != 1) __builtin_trap();  // an index in memory is always readable
  std::string key;
  if (!uniqueKeyForm(f, value, &key) || key.empty()) {
    if (found != 1) __builtin_trap();
    return;
  }
  const size_t length = keyindex::keyLength(f, 0);
  const size_t recordSize = length + keyindex::kEntryBytes;
  std::string_view wanted = std::string_view(key).substr(0, key.find('\0'));
  wanted = wanted.substr(0, std::min(wanted.size(), length));
  bool held = false, ordered = true;
  std::string_view previous;
  for (size_t at = 0; at + recordSize <= index.size(); at += recordSize) {
    const auto* record = reinterpret_cast<const uint8_t*>(index.data() + at);
    const std::string_view k = keyindex::recordKey(record, length);
    if (at > 0 && compareKeyTexts(previous, k) >= 0) ordered = false;
    previous = k;
    if (k == wanted && keyindex::decodeKeyEntry(record, length).postings != keyindex::kNone) held = true;
  }
  if (found == 0 && !held) __builtin_trap();
  if (ordered && found != (held ? 0 : 1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < test::kUniqueKeysFuzzHead) return 0;
  const definition::FieldEntry& f = fields()[data[0] % fields().size()];
  const std::string rest(reinterpret_cast<const char*>(data) + test::kUniqueKeysFuzzHead,
                         size - test::kUniqueKeysFuzzHead);
  const size_t valueLength = std::min<size_t>(data[1] % 32, rest.size());
  const size_t indexLength = std::min<size_t>(data[2] | data[3] << 8, rest.size() - valueLength);
  const std::string value = rest.substr(0, valueLength);
  const std::string index = rest.substr(valueLength, indexLength);
  const std::string store = rest.substr(valueLength + indexLength);

  test::MemoryFileSystem fs;
  fs.put("db/" + keyindex::keyIndexFileName(f.number, 0, keyindex::kValueKey), index);
  fs.put("db/" + std::string(fdati::kStoreName), store);
  fs.put("db/fdef.def", definitionBytes());
  test::RecordingEntryHost host;
  const EntryDatabase db{fs, "db", '/', fields(), host, "db/" + std::string(fdati::kStoreName), data[4] % 8};

  checkIndexLookup(db, f, value, index);

  const int inStore = cercaValoreArchivio(db, f.number, value);
  if (inStore < -1 || inStore > 1 || (inStore < 0 && !said(host, "E015") && !said(host, "F002") && !said(host, "F003")))
    __builtin_trap();

  host.messages.clear();
  const int unique = controllaUnico(db, f.number, value);
  if (unique < -1 || unique > 1 || (unique == 0 && !said(host, "Q046"))) __builtin_trap();

  // The same value cut into a list at its bars.
  std::vector<std::string> list;
  for (size_t from = 0; from <= value.size();) {
    const size_t bar = std::min(value.find('|', from), value.size());
    list.push_back(value.substr(from, bar - from));
    from = bar + 1;
  }
  host.messages.clear();
  const int listed = controllaUnicoLista(db, f.number, list);
  if (listed < -1 || listed > 1 || (listed == 0 && !said(host, "Q046"))) __builtin_trap();

  if (f.type == kAutonumber) {
    AutonumberSlot slot{"AB", 5, 7};
    std::string code = value;
    const int taken = codiceAutomatico(db, f.number, slot, code);
    if (taken != 0 && taken != 1) __builtin_trap();
    // A code taken has the prefix and the digit count.
    if (taken == 1 && code != value && (code.size() != 7 || code.compare(0, 2, "AB") != 0)) __builtin_trap();
  }
  return 0;
}
