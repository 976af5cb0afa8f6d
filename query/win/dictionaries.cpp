// The dictionaries of the query dialog: the synonym dictionary and the
// thesaurus that locths.ths attaches to the database, loaded when the dialog
// opens, the expansion of the terms added with synonyms or hierarchies, and
// the term of a thesaurus path picked in the hierarchy dialog.
#include <windows.h>

#include <cstring>

#include "ascora.h"
#include "thesaurus_walks.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::ascora {

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The core's thesaurus tree as the walks see it.
struct NodoTree {
  using Node = HGLOBAL;
  // Copies the node out so that no lock is held while a walk follows its handles. A null handle
  // gives an empty node, whose null links end the walk there.
  static NodoQ read(HGLOBAL n) {
    NodoQ q{};
    if (const auto* p = static_cast<const NodoQ*>(GlobalLock(n))) {
      q = *p;
      GlobalUnlock(n);
    }
    return q;
  }
  HGLOBAL firstSon(HGLOBAL n) const { return read(n).firstSon; }
  HGLOBAL nextBrother(HGLOBAL n) const { return read(n).nextBrother; }
  std::string text(HGLOBAL n) const {
    const HGLOBAL t = read(n).text;
    std::string out;
    if (const auto* p = static_cast<const char*>(t ? GlobalLock(t) : nullptr)) {
      // The text stops at its first null or, without one, at the smaller of the block's size and
      // kTermTextBlock, so an unterminated block is not read past its end.
      out.assign(p, strnlen(p, std::min<size_t>(GlobalSize(t), kTermTextBlock)));
      GlobalUnlock(t);
    }
    return out;
  }
  // The first top-level term of a Dizionario, or 0.
  static HGLOBAL firstTerm(HGLOBAL dictionary) {
    HGLOBAL root = nullptr;
    if (const auto* d = static_cast<const Dizionario*>(dictionary ? GlobalLock(dictionary) : nullptr)) {
      root = d->root;
      GlobalUnlock(dictionary);
    }
    return root ? read(root).firstSon : nullptr;
  }
};

// Starts at the first son, so the node's own text is not emitted. True only when the walk ran to
// its end, which tells a finished expansion from one cut short.
bool walkBelow(HGLOBAL node, const std::function<bool(std::string_view)>& emit) {
  const NodoTree tree;
  return accodaDiscendenti(tree, tree.firstSon(node), emit) == WalkEnd::done;
}

}  // namespace

// The context changes only after both the list and the dictionary file have been read, so on 0 or
// -1 the synonym dictionary loaded before stays in use.
int caricaSinonimi(HWND dialog, const std::string& name) {
  DictionaryContext& c = state.dictionaries;
  const win::SessionSnapshot s = win::readSession(state.session);
  const win::WholeFile list = win::readWholeFile(dialog, systemFileName(s.databaseRoot, thesaurus::kListFile), state.session);
  if (!list) return -1;
  const auto entry = thesaurus::findDictionary(bytesOf(list.bytes), name, thesaurus::kKindSynonyms);
  if (!entry) {
    messErrore("E047", name.c_str(), state.session);
    return 0;
  }
  win::WholeFile file = win::readWholeFile(dialog, systemFileName(s.databaseRoot, entry->fileName), state.session);
  if (!file) return -1;
  // A group that runs past the end ends the index: the groups before it stay.
  c.synonymIndex = thesaurus::SynonymIndex::build(bytesOf(file.bytes));
  // The index gives positions in these bytes, so both must come from the same file and are
  // replaced together.
  c.synonymBytes = std::move(file.bytes);
  c.synonymName = name;
  c.synonymFile = entry->fileName;
  c.synonyms = true;
  return 1;
}

int caricaContestoDizionari(HWND dialog) {
  liberaContestoDizionari();
  const win::SessionSnapshot s = win::readSession(state.session);
  const std::string attached = databaseFileName(s.databaseRoot, s.databaseCode, thesaurus::kAttachedFile);
  // A database without this file is an ordinary case and gets no message here; a file that is
  // there but cannot be read is a failure.
  if (GetFileAttributesA(attached.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  const win::WholeFile names = win::readWholeFile(dialog, attached, state.session);
  if (!names) return -1;
  const std::string synonyms = thesaurus::attachedName(names.bytes, 0);
  const std::string tree = thesaurus::attachedName(names.bytes, thesaurus::kAttachedNameBytes);
  // Only -1 stops the opening: a name that tabdict.ths does not list gives 0, is already reported,
  // and the thesaurus is still loaded.
  if (!synonyms.empty() && caricaSinonimi(dialog, synonyms) < 0) return -1;
  if (!tree.empty()) {
    HGLOBAL d = leggiDict(tree.c_str(), state.session);
    if (!d) return -1;
    state.dictionaries.thesaurus = d;
    state.dictionaries.thesaurusName = tree;
  }
  return 1;
}

void liberaContestoDizionari() {
  DictionaryContext& c = state.dictionaries;
  // The context holds a bare handle and does not free it by itself, so this must come before the
  // reset, which also empties the field code.
  if (c.thesaurus) freeDizionario(c.thesaurus);
  c = DictionaryContext{};
}

void attachExpansions(TermOptions& options) {
  const DictionaryContext& c = state.dictionaries;
  if (c.synonyms) {
    // Both functions look in the state when they run, not when they are attached, so they use the
    // dictionary that is current then. A value without a group gives an empty list.
    options.synonymGroup = [](std::string_view value) -> std::vector<std::string> {
      const DictionaryContext& d = state.dictionaries;
      const auto at = d.synonymIndex.find(value);
      if (!at) return {};
      return thesaurus::synonymGroupAt(bytesOf(d.synonymBytes), *at).value_or(std::vector<std::string>{});
    };
  }
  if (c.thesaurus) {
    options.narrowerTerms = [](std::string_view value, const std::function<bool(std::string_view)>& emit) {
      const NodoTree tree;
      const HGLOBAL node = cercaNodoTesto(tree, NodoTree::firstTerm(state.dictionaries.thesaurus), value);
      // A value that is not in the thesaurus has nothing below it and counts as complete; false
      // means only that the walk was cut short.
      return !node || walkBelow(node, emit);
    };
  }
}

HGLOBAL checkHierarchyPath(const std::string& pathText) {
  const std::vector<std::string> levels = quotedValues(pathText);
  const NodoTree tree;
  size_t missing = 0;
  const HGLOBAL node = findPath(tree, NodoTree::firstTerm(state.dictionaries.thesaurus), levels, &missing);
  // For 1-'A'; 2-'B' with no B under A, missing is 1 and the message names B. Without a level to
  // name, it shows the whole path text.
  if (!node) messErrore("D014", missing < levels.size() ? levels[missing].c_str() : pathText.c_str(), state.session);
  return node;
}

int espandiGerarchia(HWND dialog, const std::string& pathText) {
  const HGLOBAL node = checkHierarchyPath(pathText);
  if (!node) {
    MessageBeep(0);
    return 0;
  }
  const TermAdded added =
      addHierarchyTerm(state.texts, state.dictionaries.fieldCode, spanMode(dialog), NodoTree{}.text(node),
                       [node](const std::function<bool(std::string_view)>& emit) { return walkBelow(node, emit); });
  if (added.beep) MessageBeep(0);
  // The notes are shown for a refused term too, so they come before the result is tested; the
  // display control is rewritten only after success.
  for (const Note& n : added.notes) messErrore(n.code.c_str(), n.insert.c_str(), state.session);
  if (!added.added) return -1;
  SetDlgItemTextA(dialog, IDC_QL_DISPLAY_TEXT, state.texts.display().c_str());
  return 1;
}

}  // namespace tolmeris::ascora
