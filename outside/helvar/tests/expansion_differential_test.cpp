// The query dialogs write an expanded term twice: SIN(, SIN+( or HIER( in the
// display text, and the OR list of the term and its synonyms or narrower
// terms in the query text. Run through the engine, the two find the same
// records: the dialogs' expansion and the engine's own agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "term_encoding.h"
#include "thesaurus_walks.h"
#include "tolmeris/field_types.h"
#include "tolmeris/synonym_index.h"
#include "tolmeris/thesaurus_file.h"

namespace tolmeris {
namespace {

using test::indexField;

// Builds one small archive and checks two separate expansions of the same term against each other.
// The dictionaries go into files that the engine reads, while the callbacks in the term options
// read the same synonym bytes and term list directly. For each row, addFieldTerm writes the two
// query forms, one engine runs both, and their record lists must be equal.
TEST(ExpansionDifferential, TheDialogsOrListFindsWhatTheEngineExpands) {
  test::Archive archive({indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Materie", "MAT",
                                                                                     kAlphanumericSpan, 40)},
                        {{"legge quadro sulle aree protette", "diritto civile"},
                         {"norme per la tutela delle aree marine", "diritto penale"},
                         {"decreto sulla casa", "urbanistica"},
                         {"dimora storica", "beni culturali"},
                         {"abitazione popolare e tutela", "edilizia"},
                         {"regolamento comunale", "enti locali"}});
  auto& fs = archive.db.fs;
  // The "sys/" paths below have to match this folder. The attached-names file goes into the
  // database's own folder instead.
  archive.settings.systemFolder = "sys";
  const std::string synonyms = thesaurus::synonymGroupRecord("casa|abitazione|dimora") +
                               thesaurus::synonymGroupRecord("legge|decreto|regolamento") +
                               thesaurus::synonymGroupRecord("civile|penale");
  fs.put("sys/tabdict.ths", thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths") +
                                thesaurus::listRecord("Voci", thesaurus::kKindThesaurus, "dict_002.ths"));
  fs.put("sys/sino_001.ths", synonyms);
  // norme > (tutela > protette, marine), comunale; casa > dimora
  const std::vector<thesaurus::Term> terms = {{"norme", -1, 1, 1},  {"tutela", 0, 2, 1},   {"protette", 1, 3, 1},
                                              {"marine", 1, 3, 2},  {"comunale", 0, 2, 2}, {"casa", -1, 1, 2},
                                              {"dimora", 5, 2, 1}};
  fs.put("sys/dict_002.ths", thesaurus::writeThesaurus(terms, "T" + std::string(255, ' ')));
  // Two fixed-width slots padded with spaces, holding the names under which tabdict.ths lists the
  // dictionaries. Each replace swaps equal lengths, so the second slot stays at
  // kAttachedNameBytes.
  std::string attached(2 * thesaurus::kAttachedNameBytes, ' ');
  attached.replace(0, 8, "Sinonimi");
  attached.replace(thesaurus::kAttachedNameBytes, 4, "Voci");
  fs.put(archive.db.path(thesaurus::kAttachedFile), attached);

  // The dialogs' dictionaries, from the same files.
  const auto index = thesaurus::SynonymIndex::build({reinterpret_cast<const uint8_t*>(synonyms.data()), synonyms.size()});
  const ascora::TermTree tree(terms);
  ascora::TermOptions base;
  base.synonymGroup = [&](std::string_view v) -> std::vector<std::string> {
    const auto at = index.find(v);
    if (!at) return {};
    // The position found is only meaningful in the bytes the index was built from, hence the same
    // string here.
    return *thesaurus::synonymGroupAt({reinterpret_cast<const uint8_t*>(synonyms.data()), synonyms.size()}, *at);
  };
  base.narrowerTerms = [&](std::string_view v, const std::function<bool(std::string_view)>& emit) {
    const size_t node = ascora::cercaNodoTesto(tree, tree.first(), v);
    // A word missing from the tree has no narrower terms, which counts as success; false means
    // only that the walk stopped early.
    return !node || ascora::accodaDiscendenti(tree, tree.firstSon(node), emit) == ascora::WalkEnd::done;
  };
  // Must repeat the types and lengths of the archive's fields above.
  const ascora::FieldLookup lookup = [](std::string_view code) -> std::optional<ascora::FieldInfo> {
    if (code == "TIT") return ascora::FieldInfo{kFullText, 2000};
    if (code == "MAT") return ascora::FieldInfo{kAlphanumericSpan, 40};
    return std::nullopt;
  };
  struct Row {
    const char* term;
    int span;
    bool synonyms, hierarchy;
  };
  // Worked by hand, 'casa' with synonyms matches the third, fourth and fifth titles, and 'norme'
  // with its narrower terms all but the third and fourth. 'marine' is a leaf, so its expansion
  // adds nothing.
  const Row rows[] = {
      {"TIT='casa'", 0, true, false},    {"TIT='dimora'", 0, true, false},  {"TIT='legge'", 0, true, false},
      {"TIT='norme'", 0, false, true},   {"TIT='tutela'", 0, false, true},  {"TIT='casa'", 0, true, true},
      {"TIT='marine'", 0, false, true},  {"TIT='nessuna'", 0, true, true},  {"MAT='civile'", 1, true, false},
      {"MAT='penale'", 2, true, false},
  };
  auto engine = archive.engine();
  for (const Row& row : rows) {
    ascora::TermOptions o = base;
    o.spanMode = row.span;
    o.synonyms = row.synonyms;
    o.hierarchy = row.hierarchy;
    ascora::QueryTexts texts;
    ASSERT_TRUE(ascora::addFieldTerm(texts, row.term, o, lookup).added) << row.term;
    const query::QueryResult listed = engine->runText(texts.query());
    const query::QueryResult expanded = engine->runText(texts.display());
    // Checked before the records, since two failed runs could agree on an empty list.
    ASSERT_TRUE(listed.ok && expanded.ok) << texts.query() << " / " << texts.display();
    EXPECT_EQ(listed.records, expanded.records) << texts.query() << " / " << texts.display();
    // Every row but the word no record holds finds something.
    EXPECT_EQ(listed.records.empty(), std::string_view(row.term) == "TIT='nessuna'") << texts.query();
  }
}

}  // namespace
}  // namespace tolmeris
