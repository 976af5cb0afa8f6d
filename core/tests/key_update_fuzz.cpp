// Feeds damaged adjacency chains to the one-record update of word positions
// (the replay's re-derivation of a record's positions, and its taking a
// record out of the chains of keys its text lost). The chains are first
// built sound by the update itself for two records, then damaged by the
// input; the update then runs for the second record with a changed text.
// Whatever the damage: no read or write past a buffer, and an update that
// finds a chain damaged names the adjacency file and writes nothing.
//
// Input: records of 5 bytes, a 32-bit place and a byte written there; a
// place below 12 falls in the three keys' adjacency heads, any other in the
// adjacency file (taken modulo its length; a byte 0xFE there cuts the file).
#include <cstdint>
#include <string>
#include <vector>

#include "database_builder.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/key_update.h"

using namespace tolmeris;

namespace {

constexpr size_t kKeyLength = 20;
const std::vector<std::string> kKeys = {"alfa", "beta", "gamma"};  // in index order

definition::Definition fixtureDefinition() {
  test::FixtureDatabase db;
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 2000)};
  definition::Definition d = test::fixtureDefinition(db);
  d.setOptionByte(definition::kWordPositions, 1);
  d.setOptionByte(definition::kKeyRuleFirst, 1);
  return d;
}

std::string keyIndex() {
  std::string bytes;
  for (const std::string& key : kKeys) {
    std::string r(kKeyLength + keyindex::kEntryBytes, '\0');
    keyindex::KeyEntry e;
    e.postings = 0;
    e.records = 2;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(r.data()), kKeyLength, key, e);
    bytes += r;
  }
  return bytes;
}

void texts(test::MemoryFileSystem& fs, const std::string& second) {
  const auto store = test::recordStoreFiles({{{"alfa beta gamma alfa"}, false}, {{second}, false}}, false);
  fs.put("db/fpnt.pnt", store.pnt);
  fs.put("db/ftext.ind", store.text);
}

int update(test::MemoryFileSystem& fs, const definition::Definition& d, int32_t record,
           const std::vector<std::string>& formerKeys, std::vector<std::string>* reports) {
  auto pnt = fs.open("db/fpnt.pnt", OpenMode::read);
  auto index = fs.open("db/find1.ind", OpenMode::readWrite);
  auto lock = fs.open("db/fdef.def", OpenMode::read);
  const keyupdate::Database db{fs, "db/", d, *lock, 1, 1252};
  return keyupdate::aggiornaChiaviDoc(db, *pnt, *index, 1, -1, record,
                                      [&](const char* code, const std::string&) { reports->push_back(code); },
                                      formerKeys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const definition::Definition d = fixtureDefinition();
  test::MemoryFileSystem fs;
  fs.put("db/fdef.def", definition::writeDefinition(d));
  fs.put("db/find1.ind", keyIndex());
  fs.put("db/fadj1.ind", "");
  texts(fs, "beta alfa beta");
  std::vector<std::string> reports;
  if (update(fs, d, 1, {}, &reports) != 1 || update(fs, d, 2, {}, &reports) != 1) __builtin_trap();

  // The damage.
  std::string adjacency = fs.get("db/fadj1.ind");
  std::string index = fs.get("db/find1.ind");
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint32_t place = unpackLong(data + at);
    const uint8_t value = data[at + 4];
    if (place < 12) {
      index[(place / 4) * (kKeyLength + keyindex::kEntryBytes) + kKeyLength + 13 + place % 4] = static_cast<char>(value);
    } else if (!adjacency.empty()) {
      const size_t where = place % adjacency.size();
      if (value == 0xFE) adjacency.resize(where);
      else adjacency[where] = static_cast<char>(value);
    }
  }
  fs.put("db/fadj1.ind", adjacency);
  fs.put("db/find1.ind", index);

  // The second record's text changed: it loses gamma, gains nothing new.
  texts(fs, "gamma beta");
  reports.clear();
  const int result = update(fs, d, 2, {"alfa"}, &reports);
  if (result != 1 && result != -1) __builtin_trap();
  if (!reports.empty() && (reports != std::vector<std::string>{"F003"} || result != -1)) __builtin_trap();
  // A damaged chain is found before anything is written.
  if (!reports.empty() && (fs.get("db/fadj1.ind") != adjacency || fs.get("db/find1.ind") != index)) __builtin_trap();
  return 0;
}
