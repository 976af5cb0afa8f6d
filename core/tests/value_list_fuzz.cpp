// Feeds arbitrary value lists (ft%d.tab) to the reader and to the appends of
// data entry and modification: the reader answers whole records only, each
// value lies inside its record and obeys the options it was read by; an
// append keeps every whole record as it was, writes over a record cut
// short, and leaves each appended value readable from the list; a damaged
// list is named and left as it was.
//
// Input: byte 0 the record width (1 to 64), byte 1 how many of the list's
// own values are appended again (0 to 3); the rest is the list.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "entry_test_host.h"
#include "memory_file_system.h"
#include "tolmeris/field_types.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/value_list.h"

using namespace tolmeris;

namespace {

void checkRead(const std::string& bytes, size_t width) {
  const auto records = value_list::records(bytes, width);
  if (records.size() != bytes.size() / width) __builtin_trap();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].size() != width || records[i].data() != bytes.data() + i * width) __builtin_trap();
  }
  const auto exact = value_list::values(bytes, width);
  if (exact.size() != records.size()) __builtin_trap();
  for (size_t i = 0; i < exact.size(); ++i) {
    const std::string& v = exact[i];
    if (v.size() > width || v.find('\0') != std::string::npos || records[i].compare(0, v.size(), v) != 0)
      __builtin_trap();
    // Written back as a record, a value reads the same.
    const std::string again = value_list::record(v, width);
    if (again.size() != width || value_list::values(again, width) != std::vector<std::string>{v}) __builtin_trap();
  }
  const auto shown = value_list::values(bytes, width, value_list::kShownValues);
  if (shown.size() > exact.size()) __builtin_trap();
  for (const std::string& v : shown) {
    if (v.empty() || v.front() == '*' || v.back() == ' ') __builtin_trap();
  }
  // The shown values are exact ones cut of their blanks, in file order.
  size_t from = 0;
  for (const std::string& v : shown) {
    while (from < exact.size() && exact[from].substr(0, exact[from].find_last_not_of(' ') + 1) != v) ++from;
    if (from++ == exact.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t width = data[0] % 64 + 1;
  const size_t again = data[1] % 4;
  const std::string list(reinterpret_cast<const char*>(data) + 2, size - 2);
  checkRead(list, width);

  // The appends of a table field of this width to this list.
  test::MemoryFileSystem fs;
  fs.put("db/ft7.tab", list);
  test::RecordingEntryHost host;
  definition::FieldEntry field;
  field.number = 7, field.name = "Tipo", field.code = "TIP", field.type = kTableMulti;
  field.length = static_cast<uint16_t>(width);
  const entry::EntryDatabase db{fs, "db", '/', {field}, host, "", 0};
  std::vector<std::string> values;
  const auto present = value_list::values(list, width, value_list::kShownValues);
  for (size_t i = 0; i < again && i < present.size(); ++i) values.push_back(present[i]);
  // And one value that is most likely new: the list's last bytes, up to a NUL.
  const std::string tail = list.substr(list.size() - std::min(list.size(), width));
  const std::string_view tailValue = value_list::recordValue(tail);
  if (value_list::isSound(tailValue, tailValue.size())) values.emplace_back(tailValue);
  // A damaged list stays as it was: named when there was a value to add.
  if (!value_list::isSound(list, width)) {
    const int added = entry::aggiungiTabella(db, field.number, values);
    if (fs.get("db/ft7.tab") != list || (added != -1 && added != 1) ||
        host.codes() != (added == -1 ? std::vector<std::string>{"F003"} : std::vector<std::string>{}))
      __builtin_trap();
    return 0;
  }
  if (entry::aggiungiTabella(db, field.number, values) != 1) __builtin_trap();

  const std::string after = fs.get("db/ft7.tab");
  const uint64_t kept = value_list::appendOffset(list.size(), width);
  if (after.compare(0, kept, list, 0, kept) != 0) __builtin_trap();
  if (after.size() != list.size() && (after.size() - kept) % width != 0) __builtin_trap();
  const auto read = value_list::values(after, width);
  for (std::string v : values) {
    v.resize(v.find_last_not_of(' ') + 1);
    if (!v.empty() && std::find(read.begin(), read.end(), v.substr(0, width)) == read.end()) __builtin_trap();
  }
  checkRead(after, width);
  return 0;
}
