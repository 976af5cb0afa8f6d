#include "message_source.h"

#include <gtest/gtest.h>

#include <regex>
#include <filesystem>
#include <map>
#include <set>

#include "test_support.h"

namespace tolmeris::messages {
namespace {

TEST(MessageSource, ParsesAndConverts) {
  const std::string source =
      "# comment\n"
      "\n"
      "G001\tMemoria insufficiente\r\n"
      "F002\tImpossibile aprire il file xxx\n"
      "Q010\tPerch\xC3\xA9?\n";
  ParsedSource parsed = parseMessageSource(source, 1252);
  EXPECT_TRUE(parsed.problems.empty());
  ASSERT_EQ(parsed.texts.size(), 3u);
  EXPECT_EQ(parsed.texts[0].code, "G001");
  EXPECT_EQ(parsed.texts[0].text, "Memoria insufficiente");
  EXPECT_EQ(parsed.texts[2].text, "Perch\xE9?");
}

TEST(MessageSource, ReportsEveryBadLine) {
  const std::string source =
      "G001 no tab\n"
      "g001\tlower case\n"
      "G0011\tfive characters\n"
      "G002\tfine\n"
      "G002\ttwice\n"
      "G003\t\xCE\xB1 greek in a latin page\n";
  ParsedSource parsed = parseMessageSource(source, 1252);
  ASSERT_EQ(parsed.texts.size(), 1u);
  std::vector<int> lines;
  for (const SourceProblem& p : parsed.problems) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(countInserts("axxxbxxxxc"), 2);
}

#ifndef _WIN32
// Every message code that the sources of the suite use has a text in each
// language. The sources are read from the source tree.
TEST(MessageSource, EveryCodeUsedHasATextInEachLanguage) {
  namespace fs = std::filesystem;
  const fs::path root = test::buildPath("TOLMERIS_SOURCE_DIR");
  std::set<std::string> used;
  const std::regex code("\"([A-Z][0-9]{3})\"");
  // The build trees are not descended into: fuzz runs beside this test add
  // and remove files there.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    const fs::path& p = entry.path();
    const std::string rel = fs::relative(p, root).generic_string();
    if (rel.rfind("build", 0) == 0 || rel.rfind(".git", 0) == 0) {
      if (entry.is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file()) continue;
    const std::string ext = p.extension().string();
    if (ext != ".cpp" && ext != ".h" && ext != ".rc") continue;
    if (rel.find("/tests/") != std::string::npos) continue;  // tests name codes to look for them
    const std::string content = test::readFile(p.string());
    for (std::sregex_iterator it(content.begin(), content.end(), code), end; it != end; ++it) {
      used.insert((*it)[1]);
    }
  }
  ASSERT_FALSE(used.empty());
  for (const char* language : {"ita.txt", "ing.txt", "gre.txt"}) {
    const int codePage = std::string(language) == "gre.txt" ? 1253 : 1252;
    ParsedSource parsed = parseMessageSource(test::readFile((root / "messages/texts" / language).string()), codePage);
    EXPECT_TRUE(parsed.problems.empty()) << language;
    std::set<std::string> have;
    for (const MessageText& t : parsed.texts) have.insert(t.code);
    for (const std::string& c : used) EXPECT_TRUE(have.count(c)) << c << " has no text in " << language;
  }
}

// The three languages hold the same codes, and each code's text takes as many
// inserts in every language: a text that drops its "xxx" loses the value the
// program hands it, one that adds an "xxx" shows it empty.
TEST(MessageSource, TheLanguagesHoldTheSameCodesWithTheSameInserts) {
  namespace fs = std::filesystem;
  const fs::path root = test::buildPath("TOLMERIS_SOURCE_DIR");
  std::map<std::string, std::map<std::string, int>> inserts;  // code -> language -> inserts
  for (const char* language : {"ita.txt", "ing.txt", "gre.txt"}) {
    const int codePage = std::string(language) == "gre.txt" ? 1253 : 1252;
    ParsedSource parsed = parseMessageSource(test::readFile((root / "messages/texts" / language).string()), codePage);
    EXPECT_TRUE(parsed.problems.empty()) << language;
    for (const MessageText& t : parsed.texts) inserts[t.code][language] = countInserts(t.text);
  }
  ASSERT_FALSE(inserts.empty());
  for (const auto& [code, counts] : inserts) {
    EXPECT_EQ(counts.size(), 3u) << code << " lacks a language";
    for (const auto& [language, n] : counts) {
      EXPECT_EQ(n, counts.begin()->second) << code << " in " << language;
    }
  }
}
#endif

}  // namespace
}  // namespace tolmeris::messages
