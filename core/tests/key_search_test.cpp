// The search of a key index for many keys at once: each key found where the
// search for it alone finds it, whatever its place, and the reads shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::keyindex {
namespace {

using test::CountingFile;

constexpr size_t kKeyLength = 12;

// An index of `count` keys in the signed-byte order, some starting with
// bytes above 127 (which sort first), some blank-padded.
std::string indexOf(size_t count, std::vector<std::string>* keys) {
  for (size_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%06zu", i % 5 == 0 ? "\xE8" : "k", i * 3);
    keys->push_back(key);
  }
  std::sort(keys->begin(), keys->end(),
            [](const std::string& a, const std::string& b) { return compareKeyTexts(a, b) < 0; });
  const size_t recordSize = kKeyLength + kEntryBytes;
  std::string bytes(count * recordSize, '\0');
  for (size_t i = 0; i < count; ++i) {
    KeyEntry e;
    e.records = static_cast<int32_t>(i + 1);
    encodeKeyRecord(reinterpret_cast<uint8_t*>(bytes.data() + i * recordSize), kKeyLength, (*keys)[i], e);
    if (i % 7 == 0) {
      // As other writers leave them: the key blank-padded, not NUL-padded.
      const size_t n = (*keys)[i].size();
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(i * recordSize + n),
                bytes.begin() + static_cast<std::ptrdiff_t>(i * recordSize + kKeyLength), ' ');
    }
  }
  return bytes;
}

TEST(KeySearch, ManyKeysFoundWhereEachAloneIsFound) {
  std::vector<std::string> keys;
  const std::string bytes = indexOf(5000, &keys);  // far more than one small block
  std::vector<std::string> wanted = {
      keys.front(),  // the first record
      keys.back(),   // the last
      keys[2500],
      keys[2501],
      keys[2502],  // neighbours, in one block
      keys[7],     // blank-padded
      keys[2499],  // the first record the search reads
      keys[1234],
      keys[1234],                                          // asked for twice
      "\xE7",                                              // before every key
      "\x7F\x7F",                                          // after every key
      "k000001",                                           // between two keys
      "",                                                  // empty
      keys[4000] + "beyond the length",                    // cut to the key length: no key
      std::string(keys[3000]) + std::string("\0tail", 5),  // cut at its NUL: found
  };
  // The wanted keys in an order of their own, not the index's.
  std::reverse(wanted.begin(), wanted.end());
  std::vector<std::string_view> views(wanted.begin(), wanted.end());

  CountingFile file(bytes);
  std::vector<int64_t> at;
  ASSERT_EQ(findKeys(file, kKeyLength, views, &at), ReadStatus::ok);
  const int sharedReads = file.reads;
  ASSERT_EQ(at.size(), wanted.size());
  int separateReads = 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    SCOPED_TRACE(i);
    CountingFile alone(bytes);
    EXPECT_EQ(at[i], findKey(alone, kKeyLength, wanted[i]));
    separateReads += alone.reads;
  }
  EXPECT_EQ(at[wanted.size() - 1], 0);  // keys.front()
  EXPECT_EQ(at[0],
            findKey(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kKeyLength, keys[3000]));
  EXPECT_GE(at[0], 0);
  EXPECT_EQ(at[1], -1);  // longer than a key: none matches
  // The searches share the records read on their way down.
  EXPECT_LT(sharedReads, separateReads * 2 / 3);
}

TEST(KeySearch, ManyKeysInSmallAndEmptyIndexesAndFailedReads) {
  std::vector<std::string> keys;
  const std::string small = indexOf(40, &keys);
  const std::vector<std::string_view> wanted = {keys[3], "absent", keys[39], keys[3]};
  struct Case {
    const char* name;
    std::string bytes;
    bool failing;
    ReadStatus status;
    std::vector<int64_t> at;
  };
  const int64_t r = static_cast<int64_t>(kKeyLength + kEntryBytes);
  const Case cases[] = {
      {"a small index is read once", small, false, ReadStatus::ok, {3 * r, -1, 39 * r, 3 * r}},
      {"an empty index holds none", "", false, ReadStatus::ok, {-1, -1, -1, -1}},
      {"a failed read is told", small, true, ReadStatus::ioError, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingFile file(c.bytes);
    file.failing = c.failing;
    std::vector<int64_t> at;
    EXPECT_EQ(findKeys(file, kKeyLength, wanted, &at), c.status);
    if (c.status == ReadStatus::ok) EXPECT_EQ(at, c.at);
    if (!c.failing && !c.bytes.empty()) EXPECT_EQ(file.reads, 1);
  }
  // No key asked for: nothing read.
  CountingFile file(small);
  std::vector<int64_t> at = {7};
  EXPECT_EQ(findKeys(file, kKeyLength, {}, &at), ReadStatus::ok);
  EXPECT_TRUE(at.empty());
  EXPECT_EQ(file.reads, 0);
}

}  // namespace
}  // namespace tolmeris::keyindex
