/*
 * Turns the members of a thesaurus group into a longer list, where a term that can be expanded is
 * followed by copies of itself carrying the related values. expandedMembers drives the work: it
 * has readThesauri load the attached dictionaries, then asks expansionOf for the values to add to
 * each plain term. The loaded groups and terms stay in the object, so later expansions read no
 * file. When loading fails, the caller's list has not been touched.
 */
#include "thesaurus_expansion.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>

#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

namespace tolmeris::query::engine {

// The results are built in locals and moved into the members together at the end. A failure on the
// way leaves the members as they were and thesauriRead_ false, so the next expansion tries the
// files again.
bool Thesauri::readThesauri() {
  if (thesauriRead_) return true;
  constexpr size_t kLimit = size_t{64} << 20;
  // F002 for a file that cannot be opened, F003 for one that cannot be read.
  FileError e = FileError::none;
  // Reads the error left in e by the last readWholeFile, so it must be called before another read
  // overwrites it.
  auto failedRead = [&](const std::string& file) { return context_.fail(e == FileError::io ? "F003" : "F002", file); };
  auto readInto = [&](const std::string& file, std::string* out, size_t limit) {
    return readWholeFile(context_.fs, file, out, limit, &e) || failedRead(file);
  };
  std::string attached, list;
  const std::string attachedFile = context_.path(thesaurus::kAttachedFile);
  // With no system folder the file is not looked for at all. A missing file is the one error
  // accepted here.
  if (!context_.settings.systemFolder.empty() && !readWholeFile(context_.fs, attachedFile, &attached, 4096, &e)) {
    if (e != FileError::notFound) return failedRead(attachedFile);
    attached.clear();
  }
  auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  // The two names stand one after the other in the attachment file. Either can be empty, and then
  // its half of the loading is skipped.
  const std::string synonyms = thesaurus::attachedName(attached, 0);
  const std::string tree = thesaurus::attachedName(attached, thesaurus::kAttachedNameBytes);
  // Having nothing attached is a final answer: it is remembered, and the list file is not opened.
  if (synonyms.empty() && tree.empty()) {
    thesauriRead_ = true;
    return true;
  }
  if (!readInto(context_.inFolder(context_.settings.systemFolder, thesaurus::kListFile), &list, kLimit)) return false;
  std::string file;
  std::vector<std::vector<std::string>> groups;
  std::vector<thesaurus::Term> terms;
  if (!synonyms.empty()) {
    const auto entry = thesaurus::findDictionary(bytes(list), synonyms, thesaurus::kKindSynonyms);
    if (!entry) return context_.fail("E047", synonyms);
    const std::string path = context_.inFolder(context_.settings.systemFolder, entry->fileName);
    if (!readInto(path, &file, kLimit)) return false;
    bool damaged = false;
    groups = thesaurus::readSynonymGroups(bytes(file), &damaged);
    // A damaged dictionary is named, never taken for one without the word.
    if (damaged) return context_.damaged(path);
  }
  if (!tree.empty()) {
    const auto entry = thesaurus::findThesaurus(bytes(list), tree);
    if (!entry) return context_.fail("E047", tree);
    const std::string path = context_.inFolder(context_.settings.systemFolder, entry->fileName);
    // The buffer of the synonym file is used again here. The groups hold strings of their own, so
    // they outlive its old content.
    if (!readInto(path, &file, kLimit)) return false;
    thesaurus::ReadResult r = thesaurus::readThesaurus(bytes(file));
    // The second reader replaces the whole result, kind included, so the damage test below covers
    // both formats.
    if (r.kind == thesaurus::FileKind::olderFormat) r = thesaurus::readOlderFormat(bytes(file));
    if (r.kind == thesaurus::FileKind::damaged) return context_.damaged(path);
    if (r.kind == thesaurus::FileKind::terms) terms = std::move(r.terms);
  }
  synonymGroups_ = std::move(groups);
  hierarchy_ = std::move(terms);
  thesauriRead_ = true;
  return true;
}

std::vector<std::string> Thesauri::expansionOf(const std::string& value, Expansion how) {
  std::vector<std::string> out;
  if (how == Expansion::synonyms || how == Expansion::both) {
    constexpr size_t kIndexedWord = 20;
    // A shorter word is compared whole. Two longer words that agree in their first 20 characters
    // count as the same.
    const std::string_view head = std::string_view(value).substr(0, kIndexedWord);
    for (const auto& group : synonymGroups_) {
      const bool holds = std::any_of(group.begin(), group.end(), [&](const std::string& w) {
        return std::string_view(w).substr(0, kIndexedWord) == head;
      });
      if (!holds) continue;
      // The whole value is compared here, not its first 20 characters, so a group word that
      // differs only later is still added.
      for (const std::string& w : group)
        if (w != value) out.push_back(w);
      break;
    }
  }
  if (how == Expansion::hierarchy || how == Expansion::both) {
    // With levels 1, 2, 3, 2, 1 and the match on the first 2, only the 3 is added: the next 2 ends
    // the branch.
    for (size_t i = 0; i < hierarchy_.size(); ++i) {
      if (hierarchy_[i].text != value) continue;
      // The terms below a term follow it until the first one at its level or above.
      for (size_t j = i + 1; j < hierarchy_.size() && hierarchy_[j].level > hierarchy_[i].level; ++j)
        out.push_back(hierarchy_[j].text);
      break;
    }
  }
  return out;
}

bool Thesauri::expandedMembers(const QueryNode& n, std::vector<QueryNode>* out) {
  if (!readThesauri()) return false;
  for (const QueryNode& m : n.members) {
    // The term as written goes in first and unconditionally, so the cases that skip below only
    // forgo additions.
    out->push_back(m);
    if (m.kind != NodeKind::field || m.negated || m.compare != Compare::equal || m.value.empty() ||
        m.value.front() == '$' || m.value == "~")
      continue;
    const definition::FieldEntry* f = context_.findCode(m.code, nullptr, nullptr, nullptr);
    if (!f || f->type == kDate || f->type == kCurrency || f->type == kDecimal ||
        (f->type == kDateSecondForm && m.span == Span::none))
      continue;
    if (f->type == kDictionary) {
      // A dictionary field's value is a path of its own thesaurus, whose
      // code grows by a level for each narrower term: the path with a "$"
      // (the prefix of the codes below it) finds the term and every term
      // under it. Synonyms do not apply to paths.
      const bool hierarchy = n.expansion == Expansion::hierarchy || n.expansion == Expansion::both;
      // A value such as "0102" gives "0102" and "0102$". One that already holds a "$" gets no
      // second form.
      if (hierarchy && m.value.find('$') == std::string::npos) {
        QueryNode below = m;
        below.value += '$';
        out->push_back(std::move(below));
      }
      continue;
    }
    // Starting from the value itself keeps it from being repeated, and a word found as both
    // synonym and narrower term is added once.
    std::set<std::string> seen{m.value};
    for (std::string& v : expansionOf(m.value, n.expansion)) {
      if (!seen.insert(v).second) continue;
      // Copying the whole member keeps its field code and other settings; only the value changes.
      QueryNode term = m;
      term.value = std::move(v);
      out->push_back(std::move(term));
    }
  }
  return true;
}

}  // namespace tolmeris::query::engine
