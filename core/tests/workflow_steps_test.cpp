// The workflow files read by database and step, every read bounded by the
// file, and the order of the boxes that a step's layout gives.
#include "tolmeris/workflow_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"

using namespace tolmeris;
using namespace tolmeris::workflow;

namespace {

std::string word(uint16_t w) {
  uint8_t b[2];
  packWord(w, b);
  return std::string(reinterpret_cast<char*>(b), 2);
}
std::string fixed(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, '\0');
  return out;
}
std::string names(const std::vector<std::string>& list) {
  std::string out = word(static_cast<uint16_t>(list.size()));
  for (const std::string& n : list) out += fixed(n, kNameWidth);
  return out;
}

struct Step {
  std::string name;
  std::vector<std::string> editable, readOnly;
};
std::string database(const std::string& name, const std::vector<Step>& steps) {
  std::string out = fixed(name, kDatabaseWidth) + word(static_cast<uint16_t>(steps.size()));
  for (const Step& s : steps)
    out += fixed(s.name, kNameWidth) + std::string(kNameWidth, 'z') + names(s.editable) + names(s.readOnly);
  return out;
}

std::string layout(const std::string& db, const std::string& step, const std::vector<LayoutBox>& boxes,
                   uint32_t colour = 0xC0C0C0) {
  std::string out = fixed(db, kDatabaseWidth) + fixed(step, kNameWidth) + word(static_cast<uint16_t>(boxes.size()));
  out += word(1) + word(2) + word(3) + word(4);
  out += fixed("Arial", kFontBytes);
  uint8_t c[4];
  packLong(static_cast<int32_t>(colour), c);
  out.append(reinterpret_cast<char*>(c), 4);
  for (const LayoutBox& b : boxes)
    out += fixed(b.name, kNameWidth) + word(b.x) + word(b.y) + word(b.width) + word(b.height) + "wxyz";
  return out;
}

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

TEST(WorkflowSteps, StepsByDatabaseAndStep) {
  const std::string file =
      database("Altro", {{"Protocollo", {"Numero"}, {}}}) +
      database("Archivio legislativo",  // a name of exactly 20 bytes, no NUL
               {{"Protocollo", {"Numero", "Data"}, {"Titolo"}},
                {"Revisione", {}, {"Numero", "Data", "Titolo"}},
                {std::string(30, 'S'), {"Testo"}, {}}}) +
      database("Archivio legislativo", {{"Archiviazione", {"Numero"}, {}}});
  struct Case {
    const char* db;
    std::string step;
    Found found;
    std::vector<std::string> editable, readOnly;
  } cases[] = {
      {"Archivio legislativo", "Protocollo", Found::found, {"Numero", "Data"}, {"Titolo"}},
      {"Archivio legislativo", "Revisione", Found::found, {}, {"Numero", "Data", "Titolo"}},
      {"Altro", "Protocollo", Found::found, {"Numero"}, {}},
      // Names compare up to their width: a longer name matches on its first bytes.
      {"Archivio legislativo e altro", std::string(30, 'S') + "XYZ", Found::found, {"Testo"}, {}},
      // The first record of the database decides: a step of a later one is not seen.
      {"Archivio legislativo", "Archiviazione", Found::missing, {}, {}},
      {"Archivio legislativo", "protocollo", Found::missing, {}, {}},  // case counts
      {"Nessuno", "Protocollo", Found::missing, {}, {}},
      {"Archivio", "Protocollo", Found::missing, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.db) + " / " + c.step);
    const StepAccess a = leggiPassoIter(bytes(file), c.db, c.step);
    EXPECT_EQ(a.found, c.found);
    EXPECT_EQ(a.editable, c.editable);
    EXPECT_EQ(a.readOnly, c.readOnly);
  }
  EXPECT_EQ(leggiPassoIter({}, "Altro", "Protocollo").found, Found::missing);
}

// Damaged files: counts that pass the end, records cut anywhere. The reader
// says so and never reads past the end; what comes before the damage is
// still found.
TEST(WorkflowSteps, DamagedFilesAreReportedNotReadPast) {
  const std::string good = database("Altro", {{"Passo", {"Numero"}, {"Data"}}});
  const std::string target = database("Nuovi", {{"Passo", {"Titolo"}, {}}});
  struct Case {
    const char* what;
    std::string file;
    Found found;
  } cases[] = {
      {"step count past the end", fixed("Nuovi", 20) + word(3) + fixed("Passo", 30), Found::damaged},
      {"editable count past the end",
       fixed("Nuovi", 20) + word(1) + fixed("Passo", 30) + std::string(30, 'z') + word(40000) + fixed("Titolo", 30),
       Found::damaged},
      {"read-only count missing", target.substr(0, target.size() - 2), Found::damaged},
      {"cut inside the database name", good + target.substr(0, 7), Found::damaged},
      {"one byte after a whole record", good + "x", Found::damaged},
      {"cut inside an earlier record", good.substr(0, good.size() - 1) + target, Found::damaged},
      {"whole", good + target, Found::found},
      {"the database found before the damage", target + "x", Found::found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly its size, so that the sanitizers see a read past it.
    const std::vector<uint8_t> exact(c.file.begin(), c.file.end());
    EXPECT_EQ(leggiPassoIter(exact, "Nuovi", "Passo").found, c.found);
  }

  const std::string layouts = layout("Altro", "Passo", {{"Numero", 1, 2, 3, 4}}) +
                              layout("Nuovi", "Passo", {{"Titolo", 10, 20, 200, 24}, {"Data", 10, 50, 80, 24}}, 0x123456);
  const StepLayout l = leggiLayoutIter(bytes(layouts), "Nuovi", "Passo");
  ASSERT_EQ(l.found, Found::found);
  EXPECT_EQ(l.words, (std::array<uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.font.data()), 5), "Arial");
  EXPECT_EQ(l.background, 0x123456u);
  ASSERT_EQ(l.boxes.size(), 2u);
  EXPECT_EQ(l.boxes[1].name, "Data");
  EXPECT_EQ(l.boxes[1].y, 50);
  EXPECT_EQ(l.boxes[0].width, 200);
  EXPECT_EQ(leggiLayoutIter(bytes(layouts), "Nuovi", "Altro").found, Found::missing);
  EXPECT_EQ(leggiLayoutIter(bytes(layouts), "Altro", "Passo").boxes.size(), 1u);
  // Cut anywhere: damaged, but at the end of the first record, where the
  // file simply holds no layout for the step.
  const size_t first = 114 + 42;
  for (size_t cut = 1; cut < layouts.size(); ++cut) {
    const std::vector<uint8_t> exact(layouts.begin(), layouts.begin() + static_cast<std::ptrdiff_t>(cut));
    const Found found = leggiLayoutIter(exact, "Nuovi", "Passo").found;
    EXPECT_EQ(found, cut == first ? Found::missing : Found::damaged) << cut;
  }
  // A box count past the end.
  std::string counted = layout("Nuovi", "Passo", {{"Titolo", 1, 2, 3, 4}});
  counted.replace(50, 2, word(2));
  EXPECT_EQ(leggiLayoutIter(bytes(counted), "Nuovi", "Passo").found, Found::damaged);
}

TEST(WorkflowSteps, BoxesOrderedInRowsShownFirst) {
  struct Case {
    const char* what;
    std::vector<PlacedBox> boxes;
    std::vector<size_t> order;
  } cases[] = {
      {"y within 4 is one row: by x", {{100, 14, true}, {10, 10, true}}, {1, 0}},
      {"y 5 apart: by y", {{100, 10, true}, {10, 15, true}}, {0, 1}},
      {"y 5 apart the other way", {{10, 15, true}, {100, 10, true}}, {1, 0}},
      {"rows of two", {{200, 52, true}, {10, 50, true}, {200, 11, true}, {10, 10, true}}, {3, 2, 1, 0}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ordinaCampi(c.boxes), c.order);
  }
  // Hidden boxes go last (in any order), even above the shown ones.
  std::vector<size_t> order =
      ordinaCampi({{0, 0, false}, {50, 40, true}, {10, 40, true}, {5, 5, false}, {10, 10, true}});
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(std::vector<size_t>(order.begin(), order.begin() + 3), (std::vector<size_t>{4, 2, 1}));
  std::sort(order.begin() + 3, order.end());
  EXPECT_EQ(order[3], 0u);
  EXPECT_EQ(order[4], 3u);
}
