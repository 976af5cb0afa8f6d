// Shared pieces of the definition tests: an installation in a test folder,
// a text measurer of fixed character width, and pages in a line.
#pragma once

#include <filesystem>
#include <string>

#include "database_creation.h"
#include "test_support.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer::test {

// 7 pixels a character, so that positions can be worked out by hand.
// A field of the list as a stored page leaves it, and a list of fields with
// its empty tail, numbered by position.
inline FieldDef fieldOf(const std::string& name, const std::string& code, int type, int length) {
  FieldDef f;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

inline FieldList listOf(std::vector<FieldDef> fields) {
  FieldList list;
  list.nodes = std::move(fields);
  list.appendTail(0);
  list.renumber();
  return list;
}

inline int fixedWidth(const std::string& text) {
  return static_cast<int>(text.size()) * 7;
}

inline bool removeEmptyFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) && std::filesystem::remove(path, ec);
}

// A database root and a local root inside a fresh test folder.
class Installation {
 public:
  Installation()
      : workspace{tolmeris::test::platformFileSystem(),
                  {dir.file("db"), dir.file("local"), tolmeris::test::separator()},
                  removeEmptyFolder} {
    std::filesystem::create_directories(workspace.folders.systemFolder());
    std::filesystem::create_directories(workspace.folders.localRoot);
  }

  std::string dbFile(int code, const std::string& name) const { return workspace.folders.databaseFile(code, name); }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
  // The names in a folder, sorted; empty when it does not exist.
  std::vector<std::string> listing(const std::string& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  tolmeris::test::TempDir dir;
  Workspace workspace;
};

inline CreationContext fixedContext(int language = 100) {
  CreationContext c;
  c.language = language;
  c.measure = fixedWidth;
  c.stamp = {12, 12, 2026, 11, 30, 5};
  return c;
}

inline std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A description with a field of every kind of option, and the definition it
// stands for, written out by hand (created 12 December 2026, 11:30:05).
inline constexpr char kDescription[] =
    "database 0 Leggi regionali\n"
    "field TIP \"Tipo atto\"      06 30  indexed required\n"
    "field NUM \"Numero\"         19 6   indexed nodup\n"
    "field DAT \"Data\"           10 -   indexed\n"
    "field TIT \"Titolo\"         04 200 indexed span\n"
    "field TXT \"Testo\"          01 -   indexed\n"
    "field PRO \"Protocollo\"     20 -   indexed prefix=PR start=00001\n"
    "field TID \"Codice interno\" 16 -\n"
    "field LNK \"Collegati\"      25 40  indexed target=\"Altra banca\"\n"
    "field ART \"Articoli\"       21 1   indexed\n"
    "  sub ANU \"Numero articolo\" 19 5   nodup\n"
    "  sub RUB \"Rubrica\"        04 100 span\n"
    "  sub IMP \"Importo\"        22 10\n";

inline definition::FieldEntry entry(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                                    uint16_t length) {
  definition::FieldEntry e;
  e.number = number;
  e.name = name;
  e.code = code;
  e.type = type;
  e.length = length;
  return e;
}

inline definition::Definition expectedDefinition(const TextMeasurer& measure) {
  definition::Definition d;
  d.header = definition::makeHeader("Leggi regionali", 12, 12, 2026, 11, 30, 5, {{"PRO", "PR", 5, 1}});
  d.options = definition::makeOptions();
  d.fields = {entry(1, "Tipo atto", "TIP", kTable, 30),
              entry(2, "Numero", "NUM", kInteger, 6),
              entry(3, "Data", "DAT", kDate, 10),
              entry(4, "Titolo", "TIT", kAlphanumericSpan, 200),
              entry(5, "Testo", "TXT", kFullText, 20),
              entry(6, "Protocollo", "PRO", kAutonumber, 7),
              entry(7, "Codice interno", "TID", kAutomaticCode, 8),
              entry(8, "Collegati", "LNK", kDbLink, 40),
              entry(9, "Articoli", "ART", kStructure, 0)};
  d.fields[0].checks.required = true;
  d.fields[1].checks.noDuplicates = true;
  definition::FieldEntry& art = d.fields[8];
  art.structure = true;
  art.subFields = {entry(1, "Numero articolo", "ANU", kInteger, 5), entry(2, "Rubrica", "RUB", kAlphanumericSpan, 100),
                   entry(3, "Importo", "IMP", kDecimal, 11)};
  art.subFields[0].checks.noDuplicates = true;
  d.layout = defaultFormLayout(d.fields, measure);
  return d;
}

}  // namespace tolmeris::definer::test
