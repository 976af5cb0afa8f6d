/*
 * Checks that an index built from thesaurus bytes maps each live word to the offset of its group,
 * and that this offset reads the group back. Each test assembles a file in memory from intact
 * records and hand-made heads, builds the index over it, then looks words up. Index and file
 * belong together, since the index yields offsets and the words of a group are read from the file
 * again.
 */
#include "tolmeris/synonym_index.h"

#include <gtest/gtest.h>

#include "tolmeris/byte_order.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesaurus {
namespace {

// Packs the length into the first four bytes and the status into the next four, so a test can pair
// a text with a status or length that does not fit it.
std::string head(int32_t length, int32_t status) {
  std::string h(8, '\0');
  packLong(length, h.data());
  packLong(status, h.data() + 4);
  return h;
}

// The span only borrows the characters: `s` must outlive it and stay unchanged.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// An unknown word gives an empty list, while an indexed offset that cannot be read gives
// "<damaged>", so the two failures stay apart.
std::vector<std::string> groupOf(const std::string& file, const SynonymIndex& index, std::string_view word) {
  const auto offset = index.find(word);
  if (!offset) return {};
  return synonymGroupAt(bytes(file), *offset).value_or(std::vector<std::string>{"<damaged>"});
}

TEST(SynonymIndex, FindsEveryLiveGroupAcrossThePieces) {
  // Filler groups up to the 32,000-byte piece, then a group across it, a
  // deleted group, an empty one and a group after them.
  std::string file;
  for (int i = 0; file.size() < 31'990; ++i) file += synonymGroupRecord("filler" + std::to_string(i) + "|riempito");
  const size_t across = file.size();
  file += synonymGroupRecord("casa|abitazione|dimora");
  ASSERT_LT(across, 32'000u);
  ASSERT_GT(file.size(), 32'000u);
  // The length counts the text without its head: 5 + 1 + 5 = 11 for "porta|uscio".
  file += head(11, kDeletedGroup) + "porta|uscio";
  file += head(0, kLiveGroup);
  file += synonymGroupRecord("precipitevolissimevolmente|rapidissimamente");
  const SynonymIndex index = SynonymIndex::build(bytes(file));

  EXPECT_EQ(groupOf(file, index, "dimora"), (std::vector<std::string>{"casa", "abitazione", "dimora"}));
  EXPECT_EQ(index.find("abitazione"), static_cast<int32_t>(across));
  EXPECT_EQ(index.find("porta"), std::nullopt) << "a deleted group";
  EXPECT_EQ(index.find("uscio"), std::nullopt);
  EXPECT_EQ(index.find("cas"), std::nullopt) << "a part of a word is no word";
  // A word longer than 20 characters is kept and looked up by its first 20.
  EXPECT_EQ(groupOf(file, index, "precipitevolissimevolXYZ").at(1), "rapidissimamente");
  EXPECT_EQ(index.find("precipitevolissimevo"), index.find("precipitevolissimevolmente"));
}

TEST(SynonymIndex, KeepsWhatCameBeforeDamage) {
  struct Case {
    const char* what;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {"a negative length", head(-5, kLiveGroup) + "xxxx"},
      {"a length past the file", head(400, kLiveGroup) + "muro|parete"},
      {"a tail shorter than a head", std::string("\x03\0\0", 3)},
  };
  for (const Case& c : cases) {
    const std::string file = synonymGroupRecord("casa|dimora") + c.tail;
    bool damaged = false;
    const SynonymIndex index = SynonymIndex::build(bytes(file), &damaged);
    EXPECT_TRUE(damaged) << c.what;
    // Words are counted, not groups: "casa" and "dimora" make 2.
    EXPECT_EQ(index.size(), 2u) << c.what;
    EXPECT_EQ(groupOf(file, index, "casa").size(), 2u) << c.what;
  }
  // An offset that names no group head is not read.
  const std::string file = synonymGroupRecord("casa|dimora");
  EXPECT_EQ(synonymGroupAt(bytes(file), 3), std::nullopt);
  EXPECT_EQ(synonymGroupAt(bytes(file), 1000), std::nullopt);
  EXPECT_EQ(synonymGroupAt(bytes(file), -1), std::nullopt);
}

TEST(SynonymIndex, OrderIsTheSignedByteOrderAndTheEarlierGroupWins) {
  const std::string file = synonymGroupRecord("zebra|\xE0ncora|alfa") + synonymGroupRecord("alfa|beta");
  const SynonymIndex index = SynonymIndex::build(bytes(file));
  std::vector<std::string> words;
  for (const auto& e : index.entries()) words.emplace_back(e.text());
  // As a signed char 0xE0 is -32, ahead of 'a' (97); unsigned it would be 224 and come after
  // "zebra".
  EXPECT_EQ(words, (std::vector<std::string>{"\xE0ncora", "alfa", "alfa", "beta", "zebra"}));
  EXPECT_EQ(index.find("alfa"), 0);
}

}  // namespace
}  // namespace tolmeris::thesaurus
