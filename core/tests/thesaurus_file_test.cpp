// Thesaurus files: the current format written and read back, the older
// format read into the same terms, the files that hold no terms, and damaged
// files that must neither loop nor read outside the file.
#include "tolmeris/thesaurus_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/dictionary_memory.h"

namespace tolmeris::thesaurus {
namespace {

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Diritto (1) with Civile (1) > Contratti (1), and Penale (2); Storia (2)
// with Civile (1): a text under two parents.
std::vector<Term> sampleTerms() {
  return {
      {"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1},  {"Contratti", 1, 3, 1},
      {"Penale", 0, 2, 2},   {"Storia", -1, 1, 2}, {"Civile", 4, 2, 1},
  };
}

std::string header() {
  return "T" + std::string(255, ' ');
}

// A file of the older format with the sample terms, as the older writer
// made it: texts first, then 30-digit records in depth-first order.
std::string olderFile(const std::vector<Term>& terms) {
  std::string file = header();
  file[8] = 'V';
  std::vector<int> textAt;
  for (const Term& t : terms) {
    textAt.push_back(static_cast<int>(file.size()));
    char length[3];
    std::snprintf(length, sizeof length, "%02d", static_cast<int>(t.text.size()));
    file += length + t.text;
  }
  packLong(static_cast<int32_t>(file.size()), file.data() + kFirstNode);
  for (size_t i = 0; i < terms.size(); ++i) {
    const bool son = i + 1 < terms.size() && terms[i + 1].parent == static_cast<int32_t>(i);
    bool brother = false;
    for (size_t j = i + 1; j < terms.size(); ++j) brother |= terms[j].parent == terms[i].parent;
    char record[31];
    std::snprintf(record, sizeof record, "000000%6d%6d%06d%03d%03d", son ? 1 : -1, brother ? 1 : -1, textAt[i],
                  terms[i].level, terms[i].ordinal);
    file.append(record, 30);
  }
  return file;
}

TEST(ThesaurusFile, WrittenTermsReadBackInTheirOrder) {
  const std::string file = writeThesaurus(sampleTerms(), header());
  EXPECT_EQ(file[8], 'N');
  const ReadResult r = readThesaurus(bytes(file));
  ASSERT_EQ(r.kind, FileKind::terms);
  EXPECT_EQ(r.terms, sampleTerms());
  // Sons' texts come before their parent's: the first text is the deepest.
  EXPECT_EQ(file.substr(kHeaderBytes + 2, 9), "Contratti");
}

TEST(ThesaurusFile, OlderFormatReadsAsTheSameTreeAndConvertsToTheWritersBytes) {
  const std::string old = olderFile(sampleTerms());
  EXPECT_EQ(readThesaurus(bytes(old)).kind, FileKind::olderFormat);
  const ReadResult r = readOlderFormat(bytes(old));
  ASSERT_EQ(r.kind, FileKind::terms);
  EXPECT_EQ(r.terms, sampleTerms());
  std::string expectedHeader = old.substr(0, kHeaderBytes);
  EXPECT_EQ(writeThesaurus(r.terms, expectedHeader).substr(kHeaderBytes),
            writeThesaurus(sampleTerms(), header()).substr(kHeaderBytes));
}

TEST(ThesaurusFile, FilesWithoutTermsAreEmptyWhateverTheirMark) {
  std::string emptyCurrent = writeThesaurus({}, header());
  std::string blanks(256, ' ');  // newly registered
  std::string inEdit = writeThesaurus(sampleTerms(), header());
  inEdit[0] = ' ';                  // being edited
  std::string oldEmpty = header();  // older mark, first node at the end
  packLong(256, oldEmpty.data() + kFirstNode);
  for (const std::string& f : {emptyCurrent, blanks, inEdit, oldEmpty, std::string("T"), std::string()}) {
    EXPECT_EQ(readThesaurus(bytes(f)).kind, FileKind::noTerms);
    EXPECT_EQ(readOlderFormat(bytes(f)).kind, FileKind::noTerms);
  }
}

// A file marked as a thesaurus whose first node lies past its end was cut:
// damaged, not a thesaurus without terms (an expansion from it would answer
// nothing without a word).
TEST(ThesaurusFile, ACutFileIsDamagedNotEmpty) {
  const std::string good = writeThesaurus(sampleTerms(), header());
  const size_t nodes = static_cast<size_t>(unpackLong(good.data() + kFirstNode));
  for (size_t cut : {nodes - 1, kHeaderBytes + 1, size_t{kFirstNode + 4}}) {
    const std::string f = good.substr(0, cut);
    EXPECT_EQ(readThesaurus(bytes(f)).kind, FileKind::damaged) << cut;
    EXPECT_EQ(readOlderFormat(bytes(f)).kind, FileKind::damaged) << cut;
  }
  // Cut inside the nodes: a node or a son past the end.
  EXPECT_EQ(readThesaurus(bytes(good.substr(0, good.size() - 5))).kind, FileKind::damaged);
}

TEST(ThesaurusFile, DamagedOffsetsAndLoopsAreRefused) {
  const std::string good = writeThesaurus(sampleTerms(), header());
  const size_t nodes = static_cast<size_t>(unpackLong(good.data() + kFirstNode));
  auto node = [&](std::string& f, size_t i, size_t field) { return f.data() + nodes + i * kNodeBytes + field; };
  std::vector<std::string> damaged;
  {
    std::string f = good;  // a brother offset that leads back to the first node
    packLong(static_cast<int32_t>(nodes), node(f, 4, 8));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a brother pointing at itself
    packLong(static_cast<int32_t>(nodes + 3 * kNodeBytes), node(f, 3, 8));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a brother offset past the file
    packLong(static_cast<int32_t>(f.size() + 100), node(f, 0, 8));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a node running over the end of the file
    packLong(static_cast<int32_t>(f.size() - 10), node(f, 0, 8));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a text offset past the file
    packLong(static_cast<int32_t>(f.size()), node(f, 1, 12));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a text length past the file
    packWord(60000, f.data() + unpackLong(node(f, 2, 12)));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // the last node says it has a son, past the end
    packLong(1, node(f, 5, 4));
    damaged.push_back(f);
  }
  {
    std::string f = good;  // a node inside the header
    packLong(8, f.data() + kFirstNode);
    damaged.push_back(f);
  }
  for (const std::string& f : damaged) {
    const ReadResult r = readThesaurus(bytes(f));
    EXPECT_EQ(r.kind, FileKind::damaged);
    EXPECT_TRUE(r.terms.empty());
  }
  std::string oldCut = olderFile(sampleTerms());
  oldCut.resize(oldCut.size() - 31);  // the last records missing
  EXPECT_EQ(readOlderFormat(bytes(oldCut)).kind, FileKind::damaged);
}

TEST(ThesaurusFile, LongTextsAreCutToTheBlock) {
  std::vector<Term> terms = {{std::string(300, 'x'), -1, 1, 1}};
  const ReadResult r = readThesaurus(bytes(writeThesaurus(terms, header())));
  ASSERT_EQ(r.kind, FileKind::terms);
  EXPECT_EQ(r.terms[0].text.size(), kMaxTermText);
}

TEST(ThesaurusList, FindsTheFirstThesaurusOfTheName) {
  const std::string list = listRecord("Materie", 2, "sino_004.ths") + listRecord("Materie", 1, "dict_012.ths") +
                           listRecord("Materie", 1, "dict_013.ths") + listRecord("Altro", 1, "dict_001.ths") + "xx";
  auto e = findThesaurus(bytes(list), "Materie");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->fileName, "dict_012.ths");
  EXPECT_EQ(e->number, 12);
  EXPECT_FALSE(findThesaurus(bytes(list), "Mater"));
  EXPECT_FALSE(findThesaurus(bytes(list), "Nessuno"));
  auto synonyms = findDictionary(bytes(list), "Materie", kKindSynonyms);
  ASSERT_TRUE(synonyms);
  EXPECT_EQ(synonyms->fileName, "sino_004.ths");
  EXPECT_FALSE(findDictionary(bytes(list), "Altro", kKindSynonyms));
}

TEST(ThesaurusFile, TheOlderFormatConvertsUnderTheHeaderGiven) {
  const std::string old = olderFile(sampleTerms());
  const auto own = convertOlderFormat(bytes(old));
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, writeThesaurus(sampleTerms(), old.substr(0, kHeaderBytes)));
  const std::string dated = "TolmerisN" + std::string(247, '-');
  EXPECT_EQ(convertOlderFormat(bytes(old), dated), writeThesaurus(sampleTerms(), dated));
  // A current file, one with no terms and a damaged one are not converted.
  EXPECT_FALSE(convertOlderFormat(bytes(writeThesaurus(sampleTerms(), header()))));
  EXPECT_FALSE(convertOlderFormat(bytes(std::string(256, ' '))));
  EXPECT_FALSE(convertOlderFormat(bytes(old.substr(0, old.size() - 5))));
}

TEST(ThesaurusFile, PathsBecomeTheOrdinalsOfTheirLevels) {
  std::vector<Term> terms = sampleTerms();
  terms[3].ordinal = 7;  // ordinals keep their gaps
  struct Case {
    const char* path;
    const char* code;  // nullptr: not in the thesaurus
  };
  const Case cases[] = {
      {"Diritto", "0001."},
      {"Diritto|Civile", "0001.0001."},
      {"Diritto|Civile|Contratti", "0001.0001.0001."},
      {"Diritto|Penale", "0001.0007."},
      {"Storia|Civile", "0002.0001."},  // the same text under another parent
      {"Civile", nullptr},              // not a top-level term
      {"Diritto|Contratti", nullptr},   // not a son of Diritto
      {"Storia|Penale", nullptr},
      {"diritto", nullptr},  // case counts
      {"Diritto|", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto code = levelCode(terms, c.path);
    EXPECT_EQ(code.has_value(), c.code != nullptr);
    if (code && c.code) EXPECT_EQ(*code, c.code);
  }
}

std::string group(std::string_view words, int32_t status) {
  std::string g(kGroupHeadBytes, '\0');
  packLong(static_cast<int32_t>(words.size()), g.data());
  packLong(status, g.data() + 4);
  return g + std::string(words);
}

TEST(SynonymFile, LiveGroupsInFileOrder) {
  // A changed group keeps its place as deleted; its new text is at the end.
  const std::string file = group("casa|abitazione", kDeletedGroup) + group("auto|vettura", 0) + group("", 0) +
                           group("casa|abitazione|dimora", 0);
  const auto groups = readSynonymGroups(bytes(file));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<std::string>{"auto", "vettura"}));
  EXPECT_EQ(groups[1], (std::vector<std::string>{"casa", "abitazione", "dimora"}));
  // A group that runs past the end stops the reading; a tail shorter than a head is ignored.
  std::string cut = group("auto|vettura", 0) + group("casa|dimora", 0);
  cut.resize(cut.size() - 3);
  EXPECT_EQ(readSynonymGroups(bytes(cut)).size(), 1u);
  EXPECT_EQ(readSynonymGroups(bytes(group("a|b", 0) + "xyz")).size(), 1u);
  EXPECT_TRUE(readSynonymGroups({}).empty());
}

// A load that runs out of memory frees the trees of the other dictionaries
// that have one, one at a time in field order, until it loads; with none
// left it gives up; a load that fails otherwise frees nothing.
TEST(DictionaryMemory, OtherTreesMakeRoomOneAtATime) {
  struct Case {
    const char* what;
    int outOfMemoryLoads;  // loads that run out before one succeeds
    bool otherwiseFails;
    TreeLoad result;
    std::string freed;  // the dictionaries freed, in order
  };
  const Case cases[] = {
      {"loads at once", 0, false, TreeLoad::loaded, ""},
      {"one tree makes room", 1, false, TreeLoad::loaded, "a"},
      {"two trees make room", 2, false, TreeLoad::loaded, "ab"},
      {"no tree left", 5, false, TreeLoad::outOfMemory, "ab"},
      {"a damaged file", 0, true, TreeLoad::failed, ""},
  };
  for (const Case& c : cases) {
    // In field order: a (loaded), the wanted one, c (not loaded), b (loaded).
    std::map<char, bool> trees = {{'a', true}, {'w', false}, {'c', false}, {'b', true}};
    std::string freed;
    std::vector<DictionarySlot> slots;
    for (char name : std::string("awcb")) {
      slots.push_back({name == 'w', [&trees, name] { return trees[name]; },
                       [&trees, &freed, name] {
                         trees[name] = false;
                         freed += name;
                       }});
    }
    int loads = 0;
    const TreeLoad got = loadMakingRoom(
        [&] {
          if (c.otherwiseFails) return TreeLoad::failed;
          return loads++ < c.outOfMemoryLoads ? TreeLoad::outOfMemory : TreeLoad::loaded;
        },
        slots);
    EXPECT_EQ(got, c.result) << c.what;
    EXPECT_EQ(freed, c.freed) << c.what;
  }
}

// What no synonym dictionary holds is told apart, with the groups before it.
TEST(SynonymFile, DamageIsTold) {
  const std::string sound = group("auto|vettura", 0) + group("casa|dimora", kDeletedGroup);
  std::string badStatus = sound;
  packLong(7, badStatus.data() + 4);
  const struct {
    const char* what;
    std::string file;
    bool damaged;
    size_t groups;
  } cases[] = {
      {"sound", sound, false, 1},
      {"empty", "", false, 0},
      {"a group past the end", sound.substr(0, sound.size() - 3), true, 1},
      {"a negative length", sound + group("x", 0).replace(0, 4, "\xFF\xFF\xFF\xFF"), true, 1},
      {"an unknown status", badStatus, true, 0},
      {"a tail shorter than a head", sound + "xyz", true, 1},
  };
  for (const auto& c : cases) {
    bool damaged = !c.damaged;
    EXPECT_EQ(readSynonymGroups(bytes(c.file), &damaged).size(), c.groups) << c.what;
    EXPECT_EQ(damaged, c.damaged) << c.what;
  }
}

// The records as the editor reads them: deleted ones kept with their
// offsets; a length above the editor's limit ends the reading as damage, and
// long words are cut without running past their text.
TEST(SynonymFile, RecordsWithOffsetsAndLimits) {
  const std::string sound = group("casa|abitazione", kDeletedGroup) + group("auto|vettura", 0);
  bool damaged = true;
  const auto records = readSynonymRecords(bytes(sound), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].offset, 0u);
  EXPECT_EQ(records[0].status, kDeletedGroup);
  EXPECT_EQ(records[1].offset, 8u + 15u);
  EXPECT_EQ(records[1].text, "auto|vettura");

  const std::string longest(kMaxGroupText, 'a');
  EXPECT_EQ(readSynonymRecords(bytes(sound + group(longest, 0))).size(), 3u);
  const std::string tooLong = sound + group(longest + "a", 0) + group("x|y", 0);
  EXPECT_EQ(readSynonymRecords(bytes(tooLong), &damaged).size(), 2u);
  EXPECT_TRUE(damaged);
  EXPECT_EQ(readSynonymGroups(bytes(tooLong), &damaged).size(), 1u);
  EXPECT_TRUE(damaged);

  const auto words = synonymWords(std::string(150, 'w') + "||b|");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], std::string(kMaxSynonymWord, 'w'));
  EXPECT_EQ(words[1], "b");
}

TEST(SynonymFile, GroupTextAndRecord) {
  const struct {
    const char* what;
    std::vector<std::string> words;
    const char* text;  // nullptr: refused
  } cases[] = {
      {"two words", {"casa", "dimora"}, "casa|dimora"},
      {"one word", {"casa"}, "casa"},
      {"no words", {}, nullptr},
      {"an empty word", {"casa", ""}, nullptr},
      {"a bar in a word", {"ca|sa"}, nullptr},
      {"a word of 99", {std::string(99, 'x')}, "x..."},
      {"a word of 100", {std::string(100, 'x')}, nullptr},
  };
  for (const auto& c : cases) {
    const auto text = synonymGroupText(c.words);
    EXPECT_EQ(text.has_value(), c.text != nullptr) << c.what;
  }
  // 10 words of 99 joined by 9 bars are 999, the most a group holds; 11 of 90 are 1000.
  EXPECT_EQ(synonymGroupText(std::vector<std::string>(10, std::string(99, 'a')))->size(), 999u);
  EXPECT_FALSE(synonymGroupText(std::vector<std::string>(11, std::string(90, 'a'))));
  EXPECT_EQ(synonymGroupRecord("casa|dimora"), std::string("\x0b\0\0\0\0\0\0\0casa|dimora", 19));
}

// locths.ths: each half's name ends at its NUL (what follows means nothing),
// trailing blanks dropped; a file too short for a half leaves it blank.
TEST(AttachedNames, EndAtTheirNulAndBlanks) {
  const std::string tail(22, 'z');
  const std::string file = std::string("Sinonimi\0xyz", 12) + std::string(18, ' ') + "Materie   " + std::string(20, ' ');
  const struct {
    std::string bytes;
    std::string synonyms, tree;
  } cases[] = {
      {file, "Sinonimi", "Materie"},
      {std::string("abc\0", 4) + tail + std::string(4, ' ') + std::string(30, '\0'), "abc", ""},
      {std::string(30, 'a') + std::string("b\0garbage", 9), std::string(30, 'a'), "b"},
      {"Corto", "Corto", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(attachedName(c.bytes, 0), c.synonyms);
    EXPECT_EQ(attachedName(c.bytes, kAttachedNameBytes), c.tree);
  }
}

}  // namespace
}  // namespace tolmeris::thesaurus
