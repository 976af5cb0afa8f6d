#include "tolmeris/link_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_records.h"
#include "test_support.h"

namespace tolmeris::links {
namespace {

using test::linkRecord;

struct Walked {
  ChainRead read;
  std::vector<std::string> links;  // "offset state kind code next" of each record listed
};

Walked walk(const std::string& file, int32_t head) {
  test::MemoryFile f(file);
  std::vector<LinkHead> chain;
  Walked w{linkChain(f, head, &chain), {}};
  for (const LinkHead& h : chain) {
    w.links.push_back(std::to_string(h.offset) + " " + std::to_string(h.state) + " " + std::to_string(h.kind) + " " +
                      h.code + " " + std::to_string(h.next));
  }
  return w;
}

// Overwrites the long at `at` of `bytes`.
std::string withLong(std::string bytes, size_t at, int32_t value) {
  packLong(value, reinterpret_cast<uint8_t*>(bytes.data()) + at);
  return bytes;
}

TEST(LinkChain, RecordsInChainOrderAndTheRulesOfADamagedChain) {
  // Three links of one record, out of file order, and one of another record
  // between them: a span link at 0, a whole-record link, a file link.
  const std::string span = linkRecord(1, 1, "TIT", "legge", -1);                    // 105 + 6 = 111 bytes
  const std::string other = linkRecord(1, 0, "", "", -1);                           // 105
  const std::string whole = linkRecord(0, 0, "", "", 0);                            // deleted, back to 0
  const std::string file = linkRecord(1, 2, "TES", "art", 111 + 105, "c:\\a.doc");  // 55 + 4 + 9 = 68
  const std::string good = withLong(span, 107, -1) + other + whole + file;
  ASSERT_EQ(span.size(), 111u);
  ASSERT_EQ(file.size(), 68u);
  const int32_t fileAt = static_cast<int32_t>(111 + 105 + 105);
  struct Case {
    const char* name;
    std::string bytes;
    int32_t head;
    ChainRead read;
    std::vector<std::string> links;  // of a chain read whole
  };
  const Case cases[] = {
      {"no links", good, -1, ChainRead::ok, {}},
      {"a chain through a deleted link to offset 0",
       good,
       fileAt,
       ChainRead::ok,
       {"321 1 2 TES 216", "216 0 0  0", "0 1 1 TIT -1"}},
      {"a loop", withLong(good, 107, fileAt), fileAt, ChainRead::damaged, {}},
      {"a next past the file", withLong(good, 107, 380), fileAt, ChainRead::damaged, {}},
      {"a head past the file", good, 400, ChainRead::damaged, {}},
      {"a negative head", good, -7, ChainRead::damaged, {}},
      {"a size below the smallest record", withLong(good, 0, 13), 0, ChainRead::damaged, {}},
      {"a size past the file", withLong(good, fileAt, 100), fileAt, ChainRead::damaged, {}},
      {"a span link whose size is not its span's", withLong(good, 13, 7), 0, ChainRead::damaged, {}},
      {"a span link without a span", withLong(withLong(good, 13, 0), 0, 105), 0, ChainRead::damaged, {}},
      {"a file link whose path runs past it", withLong(good, fileAt + 51, 40), fileAt, ChainRead::damaged, {}},
      {"a file link without a path", withLong(good, fileAt + 51, 0), fileAt, ChainRead::damaged, {}},
  };
  for (const Case& c : cases) {
    const Walked w = walk(c.bytes, c.head);
    EXPECT_EQ(w.read, c.read) << c.name;
    if (c.read == ChainRead::ok) {
      EXPECT_EQ(w.links, c.links) << c.name;
    }
  }
}

// The record window's link state reads the same chain to the same end.
TEST(LinkChain, TheLinkStateAgreesWithTheChain) {
  const std::string bytes = linkRecord(1, 1, "TIT", "legge", 111) + linkRecord(1, 0, "", "", -1);
  test::MemoryFile f(bytes);
  EXPECT_EQ(linkState(f, 0), 0);
  std::vector<LinkHead> chain;
  ASSERT_EQ(linkChain(f, 0, &chain), ChainRead::ok);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].offset, 111u);
}

}  // namespace
}  // namespace tolmeris::links
