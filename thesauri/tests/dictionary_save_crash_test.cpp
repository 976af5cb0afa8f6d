// Stops each save of a synonym dictionary, a table field's value list and a
// database's attached thesauri at every one of its file operations in turn,
// with a power loss: the next reader finds the old file or the new one,
// whole (the working copies beside them do not count).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "attached_thesauri.h"
#include "synonym_editor.h"
#include "table_dictionary.h"
#include "test_support.h"
#include "thesauri_test_support.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;

namespace {

std::string group(std::string_view text, int32_t status = 0) {
  return test::longs({static_cast<int32_t>(text.size()), status}) + std::string(text);
}

class SaveCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }

  // The live file; a missing one reads as empty, as the readers take it (a
  // dictionary or list is created empty on first use).
  std::string live(const std::string& path) { return fs().exists(path) ? test::readFile(path) : ""; }
  void put(const std::string& path, const std::optional<std::string>& bytes) {
    for (const char* extension : {"tmp"}) fs().remove(workFile(path, extension));
    if (bytes)
      test::writeFile(path, *bytes);
    else
      fs().remove(path);
  }

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> start;
    std::function<bool(FileSystem&)> save;
  };

  // Runs each case once to count its operations and learn the new file,
  // then crashed at each of them; returns {tried, recovered}.
  std::pair<int, int> matrix(const std::vector<Case>& cases) {
    int tried = 0, recovered = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      put(c.path, c.start);
      uint64_t operations = 0;
      {
        FaultInjectingFileSystem counting(fs());
        EXPECT_TRUE(c.save(counting));
        operations = counting.operations();
      }
      const std::string before = c.start.value_or("");
      const std::string after = live(c.path);
      EXPECT_NE(after, before);
      EXPECT_GT(operations, 0u);
      for (uint64_t k = 1; k <= operations; ++k) {
        put(c.path, c.start);
        {
          FaultInjectingFileSystem crashing(fs());
          crashing.losePowerOnCrash();
          crashing.crashAt(k);
          c.save(crashing);
        }
        ++tried;
        const std::string now = live(c.path);
        if (now == before || now == after) {
          ++recovered;
        } else {
          ADD_FAILURE() << "crash at " << k << " of " << operations << " left neither file";
        }
      }
    }
    return {tried, recovered};
  }

  test::TempDir dir_;
};

TEST_F(SaveCrash, EverySaveLeavesTheOldFileOrTheNew) {
  const std::string synonyms = dir_.file("sino_003.ths");
  const std::string table = dir_.file("ft5.tab");
  const std::string attached = dir_.file("locths.ths");
  const std::string groups = group("casa|abitazione") + group("auto|vettura") + group("vecchio|antico", -1);
  const std::vector<Case> cases = {
      {"synonym session", synonyms, groups,
       [&](FileSystem& f) {
         SynonymEdit edit;
         if (!SynonymEdit::open(f, synonyms, &edit)) return false;
         uint32_t at = 0;
         return edit.setStatus(0, thesaurus::kDeletedGroup) && edit.appendGroup({"casa", "dimora"}, &at) &&
                edit.appendGroup({"mare", "oceano"}, &at) && edit.setStatus(23, thesaurus::kDeletedGroup) &&
                static_cast<bool>(edit.commit());
       }},
      {"first synonym group", synonyms, std::nullopt,
       [&](FileSystem& f) {
         SynonymEdit edit;
         uint32_t at = 0;
         return SynonymEdit::open(f, synonyms, &edit) && edit.appendGroup({"casa", "dimora"}, &at) &&
                static_cast<bool>(edit.commit());
       }},
      {"table", table, tableBytes({"legge", "decreto", "parere"}, 8),
       [&](FileSystem& f) {
         TableEdit edit;
         return TableEdit::open(f, table, 8, &edit) && static_cast<bool>(edit.save({"circolare", "Legge", "legge"}));
       }},
      // Elimina deletes the list at once (the user's answer); Ok then writes a new one.
      {"table after Elimina", table, std::nullopt,
       [&](FileSystem& f) {
         TableEdit edit;
         return TableEdit::open(f, table, 8, &edit) && edit.removeFile() && static_cast<bool>(edit.save({"nuovo"}));
       }},
      {"attached thesauri", attached, attachedBytes({"Sinonimi", ""}),
       [&](FileSystem& f) {
         return static_cast<bool>(saveAttached(f, attached, {"Sinonimi", "Materie"}));
       }},
      {"first attachment", attached, std::nullopt,
       [&](FileSystem& f) {
         return static_cast<bool>(saveAttached(f, attached, {"Sinonimi", ""}));
       }},
      {"attachments cleared", attached, attachedBytes({"Sinonimi", "Materie"}),
       [&](FileSystem& f) { return static_cast<bool>(saveAttached(f, attached, {})); }},
  };
  const auto [tried, recovered] = matrix(cases);
  std::printf("dictionary save crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  EXPECT_GT(tried, 20);
}

}  // namespace
