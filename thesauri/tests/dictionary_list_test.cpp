/*
 * Builds dictionary lists as strings in memory and checks what adding, removing and name checking
 * do to them. The bytes go to withDictionaryAdded or withDictionaryRemoved, and the result is
 * either read back through readDictionaryList or compared whole with a list put together by hand.
 * The first shows numbers and order, the second that untouched records keep their bytes. No files
 * are involved, so the tests share no state.
 */
#include "dictionary_list.h"

#include <gtest/gtest.h>

#include "thesauri_test_support.h"
#include "tolmeris/thesaurus_file.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;
using test::bytes;

namespace {

// The number enters the record through the file name alone, so numbers() below recovers it from
// there.
std::string record(const char* name, uint8_t kind, int number) {
  return thesaurus::listRecord(name, kind, dictionaryFileName(kind, number));
}

// The numbers of a list's records, in file order.
std::vector<int> numbers(const std::string& list) {
  std::vector<int> out;
  for (const DictionaryEntry& e : readDictionaryList(bytes(list))) out.push_back(e.number);
  return out;
}

TEST(DictionaryList, ANewDictionaryTakesTheSmallestFreeNumberOfEitherKind) {
  constexpr uint8_t T = thesaurus::kKindThesaurus, S = thesaurus::kKindSynonyms;
  struct Case {
    const char* name;
    std::string list;
    uint8_t kind;
    int number;
    std::vector<int> order;
  };
  // order is the file order after the change, so it also pins where the new record goes. With 1, 2
  // and 4 present, 3 lands ahead of 4; with 3 then 1, number 2 lands ahead of 3 and the old order
  // stays.
  const std::vector<Case> cases = {
      {"no list", "", S, 1, {1}},
      {"a gap between 2 and 4", record("a", T, 1) + record("b", T, 2) + record("c", T, 4), T, 3, {1, 2, 3, 4}},
      {"kinds mixed", record("a", T, 1) + record("b", S, 2) + record("c", T, 4), S, 3, {1, 2, 3, 4}},
      {"the first number free", record("a", T, 2) + record("b", S, 3), T, 1, {1, 2, 3}},
      {"no gap", record("a", T, 1) + record("b", S, 2), T, 3, {1, 2, 3}},
      {"out of order", record("a", T, 3) + record("b", T, 1), T, 2, {2, 3, 1}},
      {"a partial record is ignored", record("a", T, 1) + "dict_002", T, 2, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto change = withDictionaryAdded(bytes(c.list), "Nuovo", c.kind);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->number, c.number);
    EXPECT_EQ(change->fileName, dictionaryFileName(c.kind, c.number));
    EXPECT_EQ(numbers(change->list), c.order);
    const auto entries = readDictionaryList(bytes(change->list));
    const DictionaryEntry* added = findEntry(entries, "Nuovo", c.kind);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->number, c.number);
    // The eight stray bytes of the partial record must not survive, or the records after them
    // would be read out of step.
    EXPECT_EQ(change->list.size() % thesaurus::kListRecordBytes, 0u);
  }
}

TEST(DictionaryList, OtherRecordsAreWrittenBackByteForByte) {
  std::string odd = record("Vecchio", thesaurus::kKindThesaurus, 2);
  odd[29] = '\0';  // a byte another writer left
  const std::string list = record("Primo", thesaurus::kKindThesaurus, 1) + odd;
  const auto change = withDictionaryAdded(bytes(list), "Nuovo", thesaurus::kKindThesaurus);
  ASSERT_TRUE(change);
  // Comparing whole strings catches a list rebuilt from parsed entries, which could lose the odd
  // byte.
  EXPECT_EQ(change->list, list + record("Nuovo", thesaurus::kKindThesaurus, 3));
}

TEST(DictionaryList, AReplacedDictionaryLeavesInTheSameChangeAndItsNumberIsNotReused) {
  const std::string list =
      record("Materie", thesaurus::kKindThesaurus, 1) + record("Materie", thesaurus::kKindSynonyms, 2);
  const auto change = withDictionaryAdded(bytes(list), "Materie", thesaurus::kKindThesaurus, true);
  ASSERT_TRUE(change);
  // Number 1 leaves with the old record but still counts as taken while the new number is chosen,
  // so the result is 3. The synonym dictionary of the same name stays, since kind is part of the
  // match.
  EXPECT_EQ(change->number, 3);
  EXPECT_EQ(change->list,
            record("Materie", thesaurus::kKindSynonyms, 2) + record("Materie", thesaurus::kKindThesaurus, 3));
}

TEST(DictionaryList, WithEveryNumberTakenNothingIsAdded) {
  std::string list;
  for (int n = 1; n <= 999; ++n) list += record(("d" + std::to_string(n)).c_str(), thesaurus::kKindThesaurus, n);
  EXPECT_FALSE(withDictionaryAdded(bytes(list), "Nuovo", thesaurus::kKindThesaurus));
  // One number freed is found again, at its place.
  list.erase(500 * thesaurus::kListRecordBytes, thesaurus::kListRecordBytes);
  const auto change = withDictionaryAdded(bytes(list), "Nuovo", thesaurus::kKindThesaurus);
  ASSERT_TRUE(change);
  // Numbers start at 1, so the record erased at index 500 was number 501.
  EXPECT_EQ(change->number, 501);
  EXPECT_EQ(numbers(change->list)[500], 501);
}

TEST(DictionaryList, RemovalTakesOutTheRecordOfThatNameAndKindOnly) {
  constexpr uint8_t T = thesaurus::kKindThesaurus, S = thesaurus::kKindSynonyms;
  const std::string a = record("Materie", S, 1), b = record("Materie", T, 2), c = record("Altro", T, 3);
  EXPECT_EQ(withDictionaryRemoved(bytes(a + b + c), "Materie", T), a + c);
  EXPECT_EQ(withDictionaryRemoved(bytes(a + b + c), "Materie", S), b + c);
  // Removing the last record gives an empty list, which is a success and differs from the missing
  // value returned when nothing matches.
  EXPECT_EQ(withDictionaryRemoved(bytes(b), "Materie", T), "");
  EXPECT_FALSE(withDictionaryRemoved(bytes(a + c), "Materie", T));
  EXPECT_FALSE(withDictionaryRemoved(bytes(a + b), "materie", T));  // names keep their case
  EXPECT_FALSE(withDictionaryRemoved(bytes(a + b), "Mater", T));
}

TEST(DictionaryList, NamesAreCheckedAsTheDialogsTakeThem) {
  struct Case {
    const char* typed;
    NameCheck check;
    const char* name;
  };
  // Blanks alone count as a leading blank, not as an empty name. The last case has 31 characters
  // and is accepted, cut to 30.
  const Case cases[] = {
      {"Materie", NameCheck::ok, "Materie"},
      {"Materie   ", NameCheck::ok, "Materie"},
      {"Diritto civile", NameCheck::ok, "Diritto civile"},
      {" Materie", NameCheck::leadingBlank, ""},
      {"   ", NameCheck::leadingBlank, ""},
      {"", NameCheck::empty, ""},
      {"123456789012345678901234567890X", NameCheck::ok, "123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string name;
    EXPECT_EQ(checkName(c.typed, &name), c.check);
    if (c.check == NameCheck::ok) {
      EXPECT_EQ(name, c.name);
    }
  }
}

}  // namespace
