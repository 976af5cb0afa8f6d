/*
 * Checks how a record's chain of links becomes the lists a user browses. recordLinks filters the
 * chain, labelLines and linkLines turn the result into text, and targetsOfLabel and
 * targetOfLinkLine lead from a chosen line back to a database and record.
 */
#include "link_browsing.h"

#include <gtest/gtest.h>

namespace tolmeris::links {
namespace {

// Span and path are filled in only for the kinds that carry them.
Link make(uint8_t state, uint8_t kind, const std::string& label, const std::string& database, int32_t record) {
  Link l;
  l.state = state;
  l.kind = kind;
  l.label = label;
  l.database = database;
  l.record = record;
  if (kind != kWholeRecord) l.span = "x";
  if (kind == kSpanToFile) l.path = "c:\\a.doc";
  return l;
}

TEST(LinkBrowsing, OnlyValidRecordLinksAreListedAndLabelsMergeByCase) {
  // State 0 marks a deleted link, so "cancellato" is dropped although its kind is right. The
  // others keep their chain order.
  const std::vector<Link> chain = {
      make(1, kWholeRecord, "Abroga", "Leggi", 3),
      make(1, kSpanToRecord, "span", "Leggi", 4),
      make(0, kWholeRecord, "cancellato", "Leggi", 5),
      make(1, kWholeRecord, "abroga", "Sentenze", 9),
      make(1, kSpanToFile, "file", "", 0),
      make(1, kWholeRecord, "Cita", "Leggi", 12),
  };
  const std::vector<VoceLegame> links = recordLinks(chain);
  ASSERT_EQ(links, (std::vector<VoceLegame>{{"Abroga", "Leggi", 3}, {"abroga", "Sentenze", 9}, {"Cita", "Leggi", 12}}));
  // Two labels that differ only in case are one line; choosing it takes only
  // the links whose label is the line's text exactly.
  EXPECT_EQ(labelLines(links), (std::vector<std::string>{"Abroga", "Cita"}));
  EXPECT_EQ(targetsOfLabel(links, "Abroga"), (std::vector<Destinazione>{{"Leggi", 3}}));
  EXPECT_EQ(linkLines(links),
            (std::vector<std::string>{"Leggi - record 3", "Sentenze - record 9", "Leggi - record 12"}));
  // A record whose links are all span or file links lists nothing.
  EXPECT_TRUE(recordLinks({make(1, kSpanToRecord, "a", "X", 1), make(1, kSpanToFile, "b", "", 0)}).empty());
}

TEST(LinkBrowsing, ALinkLineIsSplitAtItsLastDash) {
  struct Case {
    const char* line;
    std::optional<Destinazione> target;
  };
  // The number must be at least 1 with nothing after it, and a name must stand before the dash.
  // Splitting at the first dash would cut "Atti-regionali" in two.
  const Case cases[] = {
      {"Leggi - record 3", Destinazione{"Leggi", 3}},
      {"Atti-regionali - record 120", Destinazione{"Atti-regionali", 120}},
      {"Leggi - record", std::nullopt},
      {"Leggi - record 0", std::nullopt},
      {"Leggi - record 12x", std::nullopt},
      {"Leggi record 3", std::nullopt},
      {"- record 3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(targetOfLinkLine(c.line), c.target) << c.line;
  // Accented capitals fold too, 0xC0 to 0xE0. The literal is split because a hex escape takes in
  // every hex digit that follows, here the B and C.
  EXPECT_EQ(foldCase("\xC0"
                     "BC\xC1"),
            "\xE0"
            "bc\xE1");
}

}  // namespace
}  // namespace tolmeris::links
