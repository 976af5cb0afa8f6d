// The form's values in their stored form and back, and the test of a record
// that holds nothing.
#include "record_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/field_types.h"

namespace tolmeris::entry {
namespace {

using Items = std::vector<std::string>;

// Loading and storing again need not give the same bytes. Dictionary items lose empty lines and
// stray CRs on loading, multi-value fields keep their empty items, and a full text keeps its
// trailing blanks until it is stored.
TEST(RecordBody, StoredAndLoadedValues) {
  // 54 is the width of a stored link; a longer item, as in the row with "X" behind it, is cut to
  // this length on loading.
  const std::string link(54, 'L');
  struct Case {
    int type;
    std::string stored;
    Items items;       // list types
    const char* text;  // single types, nullptr for no value
    std::string storedAgain;
  };
  const Case cases[] = {
      {kMulti, "a|b|c", {"a", "b", "c"}, nullptr, "a|b|c"},
      {kMulti, "a||c", {"a", "", "c"}, nullptr, "a||c"},
      {kMulti, "", {}, nullptr, ""},
      {kDictionary, "uno\r\n\r\ndue", {"uno", "due"}, nullptr, "uno\r\ndue"},
      {kDictionary, "\r\nuno\r\r\n", {"uno"}, nullptr, "uno"},
      {kStructure, "a;b\r\nc;d", {"a;b", "c;d"}, nullptr, "a;b\r\nc;d"},
      {kNormativeLink, link + "X|" + link, {link, link}, nullptr, link + "|" + link},
      {kAlphanumeric, "ABC", {}, "ABC", "ABC"},
      {kAlphanumeric, "", {}, nullptr, ""},
      {kFullText, "testo  ", {}, "testo  ", "testo"},
  };
  for (const Case& c : cases) {
    const FormValue v = loadedValue(c.type, c.stored);
    EXPECT_EQ(v.items, c.items) << c.type << " " << c.stored;
    EXPECT_EQ(v.text.has_value(), c.text != nullptr) << c.stored;
    // A missing value has already been reported above; the guard only keeps the dereference from
    // running on it.
    if (c.text && v.text) {
      EXPECT_EQ(*v.text, c.text);
    }
    EXPECT_EQ(storedValue(v), c.storedAgain) << c.type << " " << c.stored;
  }
  // Short normative links are padded to their width; list items lose trailing blanks.
  EXPECT_EQ(storedValue({kNormativeLink, std::nullopt, {"abc"}}), "abc" + std::string(51, ' '));
  EXPECT_EQ(storedValue({kMulti, std::nullopt, {"a  ", "b"}}), "a|b");
}

// A text counts once it holds something besides blanks and line breaks, but a list counts as soon
// as it has an item, even an empty one. The five types in the last false row are ignored whatever
// they hold.
TEST(RecordBody, RecordNotEmpty) {
  struct Case {
    const char* what;
    std::vector<FormValue> values;
    bool nonEmpty;
  };
  const Case cases[] = {
      {"nothing", {{kAlphanumeric, std::nullopt, {}}, {kMulti, std::nullopt, {}}}, false},
      {"blanks and line breaks", {{kFullText, " \r\n ", {}}}, false},
      {"a letter", {{kFullText, " x", {}}}, true},
      {"a list item", {{kMulti, std::nullopt, {""}}}, true},
      {"only types that never count",
       {{kFullTextNotIndexed, "a", {}},
        {kAlphanumericNotIndexed, "a", {}},
        {kImage, std::nullopt, {"a.bmp"}},
        {kMultiNotIndexed, std::nullopt, {"a"}},
        {kOleObject, std::nullopt, {"a"}}},
       false},
      {"a structure's values", {{kStructure, std::nullopt, {"a"}}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(recordNonVuoto(c.values), c.nonEmpty) << c.what;
}

}  // namespace
}  // namespace tolmeris::entry
