/*
 * Builds length-prefixed records, splits file bytes back into their data, and computes the order a
 * sorted file must have. Parsed data carries no length word, so it can go straight into
 * expectedOrder and be compared with a parsed output.
 */
#include "sort_test_records.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tolmeris/byte_order.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::sorting::test {

std::string record(const std::string& data) {
  std::string out(2, '\0');
  packWord(static_cast<uint32_t>(data.size()), out.data());
  return out + data;
}

std::string records(const std::vector<std::string>& data) {
  std::string out;
  for (const std::string& d : data) out += record(d);
  return out;
}

std::vector<std::string> parseRecords(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 2) throw std::runtime_error("a length word cut short");
    const size_t size = unpackWord(bytes.data() + at);
    // The check above ensures two bytes remain, so this unsigned subtraction cannot wrap.
    if (bytes.size() - at - 2 < size) throw std::runtime_error("a record cut short");
    out.push_back(bytes.substr(at + 2, size));
    at += 2 + size;
  }
  return out;
}

namespace {

// The compared region, written out from the record layout: the key and the
// byte after it, cut to what the record holds.
std::string_view region(const std::string& data, uint32_t keyOffset, uint32_t keyLength) {
  // A zero keyLength takes all but the last 3 bytes, counted before the offset: 10 bytes of data
  // give length 7, and at offset 5 substr cuts that to the 5 left.
  const size_t length = keyLength ? size_t(keyLength) + 1 : (data.size() >= 4 ? data.size() - 3 : 0);
  if (keyOffset >= data.size()) return {};
  return std::string_view(data).substr(keyOffset, length);
}

}  // namespace

std::vector<std::string> expectedOrder(std::vector<std::string> data, uint32_t keyOffset, uint32_t keyLength) {
  // Stability matters: records with equal regions must stay in input order.
  std::stable_sort(data.begin(), data.end(), [&](const std::string& a, const std::string& b) {
    return compareKeys(region(a, keyOffset, keyLength), region(b, keyOffset, keyLength)) < 0;
  });
  return data;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    out.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so sorting makes the result comparable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tolmeris::sorting::test
