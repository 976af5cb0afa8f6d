/*
 * Turns thesaurus files into a flat list of terms and back, and handles the dictionary list and
 * synonym files beside them. Two readers, one per format, check every offset against the file
 * before using it and yield terms in depth-first order, each with the index of its parent. That
 * order is the contract between the parts: the writer places a first son right after its parent,
 * the current reader looks for it there, and the level code search scans forward from a parent.
 * Conversion is the older reader followed by the writer. Synonym groups pass through one record
 * walker, which the other synonym readers build on.
 */
#include "tolmeris/thesaurus_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "tolmeris/byte_order.h"

namespace tolmeris::thesaurus {
namespace {

// A node of the current format on the path of the walk.
struct Node {
  int64_t offset;
  int32_t son;
  int32_t brother;
  int32_t index;  // of its term
};

// The order of the tests matters: the offset is known to be between 0 and the file's size before
// it is subtracted, so the subtraction can't wrap. In a file of 100 bytes, offset 96 has room for
// 4 bytes but not for 5.
bool within(std::span<const uint8_t> file, int64_t offset, size_t bytes) {
  return offset >= 0 && static_cast<uint64_t>(offset) <= file.size() && bytes <= file.size() - offset;
}

// Whether the file has terms to read, before any format question: a file too
// short for its header offset, not marked as a thesaurus (being edited) or
// whose first node lies at or past its end holds none.
bool hasTerms(std::span<const uint8_t> file, int32_t* first) {
  ByteReader r(file);
  if (r.byteAt(0) != kThesaurusMark) return false;
  *first = r.longAt(kFirstNode);
  return r.ok() && *first >= 0 && static_cast<uint64_t>(*first) < file.size();
}

// A number written in ASCII digits, with an optional leading sign and blanks.
bool digits(std::span<const uint8_t> file, size_t at, size_t count, int32_t* value) {
  ByteReader r(file);
  if (!r.has(at, count)) return false;
  // The callers read at most 6 characters, so the number fits both this sum and the 32-bit result.
  int64_t v = 0;
  bool negative = false;
  bool any = false;
  for (size_t i = at; i < at + count; ++i) {
    const char c = static_cast<char>(r.byteAt(i));
    // Blanks are skipped only before the first digit, so "  -1" gives -1 while "12 " is refused.
    if (c == ' ' && !any) continue;
    if (c == '-' && !any && !negative) {
      negative = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    any = true;
  }
  // A field of blanks, or of a sign alone, is no number, and *value is then left untouched.
  if (!any) return false;
  *value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

// A file marked as a thesaurus whose first node lies past its end (not at
// it, as in an empty one) was cut: its terms are lost, not absent.
bool cutShort(std::span<const uint8_t> file) {
  ByteReader r(file);
  const int32_t first = r.longAt(kFirstNode);
  // A negative first node is not a cut file: hasTerms refuses it and so does this test, so the
  // readers report it as having no terms.
  return r.byteAt(0) == kThesaurusMark && r.ok() && static_cast<int64_t>(first) > static_cast<int64_t>(file.size());
}

// Walks the tree with an explicit path instead of recursion, so a deep tree costs heap and not
// call stack. The result is all or nothing: one bad node or text discards the terms already read.
ReadResult readThesaurus(std::span<const uint8_t> file) {
  ReadResult result;
  int32_t first = 0;
  if (!hasTerms(file, &first)) {
    result.kind = cutShort(file) ? FileKind::damaged : FileKind::noTerms;
    return result;
  }
  ByteReader r(file);
  if (r.byteAt(kFormatMark) != kCurrentFormat) {
    result.kind = FileKind::olderFormat;
    return result;
  }
  // One flag for each byte offset at which a node may start. A link that leads back to a node
  // already read is damage, and this is what keeps a looped file from being walked forever.
  std::vector<bool> visited(file.size());
  std::vector<Node> path;  // the current node and its ancestors
  auto visit = [&](int64_t offset, int32_t parent) {
    // The range is tested before visited is indexed, since the offset comes from the file and may
    // be negative or past the end.
    if (offset < static_cast<int64_t>(kHeaderBytes) || !within(file, offset, kNodeBytes) || visited[offset])
      return false;
    visited[offset] = true;
    const auto node = static_cast<size_t>(offset);
    const int32_t textAt = r.longAt(node + 12);
    if (!within(file, textAt, 2)) return false;
    const size_t length = r.wordAt(static_cast<size_t>(textAt));
    // The whole text must lie in the file, even though only its first kMaxTermText bytes are kept.
    if (!within(file, static_cast<int64_t>(textAt) + 2, length)) return false;
    const auto text = r.bytesAt(static_cast<size_t>(textAt) + 2, std::min(length, kMaxTermText));
    Term term;
    term.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    term.parent = parent;
    // The level is counted from the parent, which was stored earlier, and not taken from the node:
    // 1 at the top, 2 for its sons.
    term.level = parent < 0 ? 1 : result.terms[parent].level + 1;
    term.ordinal = r.longAt(node + 20);
    term.textOffset = textAt;
    term.brotherOffset = r.longAt(node + 8);
    // The index is the number of terms before this one is added, so the path entry has to be made
    // before the term is pushed.
    path.push_back({offset, r.longAt(node + 4), r.longAt(node + 8), static_cast<int32_t>(result.terms.size())});
    result.terms.push_back(std::move(term));
    return true;
  };
  auto damaged = [&] {
    result.terms.clear();
    result.kind = FileKind::damaged;
    return result;
  };
  if (!visit(first, -1)) return damaged();
  for (;;) {
    // A copy, because visit pushes onto the path and may move its elements. The last element here
    // is a node just read, whose sons have not been visited yet.
    const Node top = path.back();
    // The stored son offset only tells whether there is a son; its value is not followed.
    if (top.son != -1) {
      // The first son is the node right after its parent's.
      if (!visit(top.offset + static_cast<int64_t>(kNodeBytes), top.index)) return damaged();
      continue;
    }
    // Climb to the nearest node that has a next brother.
    while (!path.empty() && path.back().brother == -1) path.pop_back();
    if (path.empty()) break;
    // The brother takes its predecessor's place on the path and shares its parent. With A holding
    // the son A1 and followed by B, the path goes from A to A, A1; then A1 and A are popped and B
    // is read with A's parent, -1.
    const Node withBrother = path.back();
    path.pop_back();
    if (!visit(withBrother.brother, result.terms[withBrother.index].parent)) return damaged();
  }
  result.kind = FileKind::terms;
  return result;
}

// The son and brother numbers serve only as flags here, since the next term is the next record;
// the path decides which parent it belongs to.
ReadResult readOlderFormat(std::span<const uint8_t> file) {
  ReadResult result;
  int32_t first = 0;
  if (!hasTerms(file, &first)) {
    result.kind = cutShort(file) ? FileKind::damaged : FileKind::noTerms;
    return result;
  }
  auto damaged = [&] {
    result.terms.clear();
    result.kind = FileKind::damaged;
    return result;
  };
  // The records follow each other; the path holds the terms whose subtree is
  // being read, with whether a brother follows it.
  struct Open {
    int32_t index;
    bool brother;
  };
  std::vector<Open> path;
  int32_t parent = -1;
  int64_t at = first;
  // Each turn moves one record forward, so the end of the file bounds the loop and no table of
  // visited records is needed.
  for (;;) {
    if (!within(file, at, kOldRecordBytes)) return damaged();
    int32_t son = 0, brother = 0, textAt = 0, ordinal = 0, level = 0;
    // The level column must hold a number for the record to be accepted, but the term's level is
    // counted from its parent.
    if (!digits(file, at + 6, 6, &son) || !digits(file, at + 12, 6, &brother) || !digits(file, at + 18, 6, &textAt) ||
        !digits(file, at + 24, 3, &level) || !digits(file, at + 27, 3, &ordinal))
      return damaged();
    int32_t length = 0;
    // The length is two characters, which may read as a negative number such as "-5", so it is
    // tested before the cast to size_t.
    if (!within(file, textAt, 2) || !digits(file, textAt, 2, &length) || length < 0 ||
        !within(file, static_cast<int64_t>(textAt) + 2, static_cast<size_t>(length)))
      return damaged();
    const auto text = ByteReader(file).bytesAt(static_cast<size_t>(textAt) + 2, static_cast<size_t>(length));
    Term term;
    term.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    term.parent = parent;
    term.level = parent < 0 ? 1 : result.terms[parent].level + 1;
    term.ordinal = ordinal;
    term.textOffset = textAt;
    const int32_t index = static_cast<int32_t>(result.terms.size());
    result.terms.push_back(std::move(term));
    at += kOldRecordBytes;
    // The next record is the first son. The term stays open on the path, remembering whether a
    // brother comes after its whole subtree.
    if (son != -1) {
      path.push_back({index, brother != -1});
      parent = index;
      continue;
    }
    // A term without sons is followed directly by its brother, under the same parent.
    if (brother != -1) continue;
    // The last brother of its chain: go on with the brother of the nearest
    // open term that has one.
    bool found = false;
    while (!path.empty()) {
      const Open open = path.back();
      path.pop_back();
      // Each closed term hands back its own parent, so when the loop stops at a term with a
      // brother, parent is already right for that brother.
      parent = result.terms[open.index].parent;
      if (open.brother) {
        found = true;
        break;
      }
    }
    // No open term expects a brother, so the tree is complete, and bytes after this record are not
    // looked at.
    if (!found) break;
  }
  result.kind = FileKind::terms;
  return result;
}

// Lays out the header, then the texts, then the nodes. The terms must be in depth-first order, as
// the readers deliver them, because a node's place is its index.
std::string writeThesaurus(std::span<const Term> terms, std::string_view header) {
  std::string file(kHeaderBytes, ' ');
  // As many bytes are replaced as are put in, so the header keeps its fixed size; a short one
  // stays padded with blanks.
  file.replace(0, std::min(header.size(), kHeaderBytes), header.substr(0, kHeaderBytes));
  // Set after the header is copied, because a header taken from an older file may hold another
  // format mark here.
  file[kFormatMark] = kCurrentFormat;

  const size_t n = terms.size();
  std::vector<std::vector<int32_t>> sons(n + 1);  // sons of each term; the last list is the top level
  for (size_t i = 0; i < n; ++i) {
    const int32_t p = terms[i].parent;
    // A parent that is negative or doesn't come before its term puts the term at the top level.
    // Parent links thus point only backwards and can't form a loop.
    sons[p >= 0 && static_cast<size_t>(p) < i ? static_cast<size_t>(p) : n].push_back(static_cast<int32_t>(i));
  }

  // Texts: for each term of a brother chain, its sons' texts, then its own.
  std::vector<int32_t> textAt(n);
  struct Pending {
    int32_t term;
    bool sonsDone;
  };
  std::vector<Pending> stack;
  // Pushed in reverse so that the first term is popped first.
  for (auto it = sons[n].rbegin(); it != sons[n].rend(); ++it) stack.push_back({*it, false});
  while (!stack.empty()) {
    // A push may move the stack and leave this reference dangling, so it is not used after the
    // sons are pushed. With A holding A1 and A2, followed by B, the texts come out as A1, A2, A,
    // B.
    Pending& top = stack.back();
    if (!top.sonsDone) {
      top.sonsDone = true;
      const auto& own = sons[top.term];
      for (auto it = own.rbegin(); it != own.rend(); ++it) stack.push_back({*it, false});
      continue;
    }
    const std::string& text = terms[top.term].text;
    const size_t length = std::min(text.size(), kMaxTermText);
    // Taken before anything is appended, so the offset points at the length word and not at the
    // text.
    textAt[top.term] = static_cast<int32_t>(file.size());
    char word[2];
    packWord(static_cast<uint32_t>(length), word);
    file.append(word, 2);
    file.append(text, 0, length);
    stack.pop_back();
  }

  // Nodes in the terms' own depth-first order.
  const size_t nodes = file.size();
  packLong(static_cast<int32_t>(nodes), file.data() + kFirstNode);
  auto nodeAt = [&](size_t i) { return static_cast<int32_t>(nodes + i * kNodeBytes); };
  std::vector<int32_t> nextBrother(n, -1);
  for (size_t list = 0; list <= n; ++list) {
    // Written as k + 1 < size, since size - 1 would wrap on an empty list.
    for (size_t k = 0; k + 1 < sons[list].size(); ++k) nextBrother[sons[list][k]] = sons[list][k + 1];
  }
  // Growing the file may move its bytes, so the node pointers are taken only after this.
  file.resize(nodes + n * kNodeBytes);
  for (size_t i = 0; i < n; ++i) {
    char* node = file.data() + nodes + i * kNodeBytes;
    const int32_t p = terms[i].parent;
    packLong(p >= 0 && static_cast<size_t>(p) < i ? nodeAt(static_cast<size_t>(p)) : -1, node);
    // The first son is the next term, which holds only in depth-first order; readThesaurus relies
    // on the same rule.
    packLong(sons[i].empty() ? -1 : nodeAt(i + 1), node + 4);
    packLong(nextBrother[i] < 0 ? -1 : nodeAt(static_cast<size_t>(nextBrother[i])), node + 8);
    packLong(textAt[i], node + 12);
    packLong(terms[i].level, node + 16);
    packLong(terms[i].ordinal, node + 20);
  }
  return file;
}

// Gives nothing both for a damaged file and for one without terms. When no header is passed, the
// old file's own header is carried over.
std::optional<std::string> convertOlderFormat(std::span<const uint8_t> file, std::string_view header) {
  const ReadResult old = readOlderFormat(file);
  if (old.kind != FileKind::terms) return std::nullopt;
  const std::string_view own(reinterpret_cast<const char*>(file.data()), std::min(file.size(), kHeaderBytes));
  return writeThesaurus(old.terms, header.empty() ? own : header);
}

// Follows a path of texts parted by '|' down the tree and joins the ordinals: a term with ordinal
// 1 and its son with ordinal 12 give "0001.0012.". Texts must match exactly, and the first match
// among brothers is taken.
std::optional<std::string> levelCode(std::span<const Term> terms, std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string code;
  int32_t parent = -1;
  for (;;) {
    const size_t bar = path.find('|');
    const std::string_view text = path.substr(0, bar);
    // Depth-first order: the sons of a term follow it, each with its index.
    size_t i = parent < 0 ? 0 : static_cast<size_t>(parent) + 1;
    while (i < terms.size() && !(terms[i].parent == parent && terms[i].text == text)) {
      // A term at the parent's level or above lies outside its subtree, so no son with this text
      // can follow.
      if (parent >= 0 && terms[i].level <= terms[static_cast<size_t>(parent)].level) return std::nullopt;
      ++i;
    }
    if (i >= terms.size()) return std::nullopt;
    char number[16];
    // The width is a minimum: an ordinal above 9999 is printed in full, and the buffer has room
    // for any int.
    std::snprintf(number, sizeof number, "%04d.", static_cast<int>(terms[i].ordinal));
    code += number;
    if (bar == std::string_view::npos) return code;
    parent = static_cast<int32_t>(i);
    path = path.substr(bar + 1);
  }
}

std::string attachedName(std::string_view file, size_t at) {
  if (file.size() <= at) return {};
  std::string_view name = file.substr(at, kAttachedNameBytes);
  // Cut at the NUL first, so that blanks standing before it are then trimmed as padding.
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

std::optional<ListEntry> findThesaurus(std::span<const uint8_t> list, std::string_view name) {
  return findDictionary(list, name, kKindThesaurus);
}

std::optional<ListEntry> findDictionary(std::span<const uint8_t> list, std::string_view name, uint8_t kind) {
  ByteReader r(list);
  auto textOf = [&](size_t at, size_t width) {
    const auto bytes = r.bytesAt(at, width);
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  for (size_t at = 0; r.has(at, kListRecordBytes); at += kListRecordBytes) {
    // Only the record's padding is trimmed, so the name asked for must come without trailing
    // blanks.
    std::string_view recordName = textOf(at, kListNameBytes);
    while (!recordName.empty() && (recordName.back() == ' ' || recordName.back() == '\0')) recordName.remove_suffix(1);
    if (recordName != name || r.byteAt(at + kListKind) != kind) continue;
    std::string_view fileName = textOf(at + kListFileName, kListFileNameBytes);
    // The explicit length 2 is needed to make the NUL part of the searched set.
    const size_t end = fileName.find_first_of(std::string_view(" \0", 2));
    if (end != std::string_view::npos) fileName = fileName.substr(0, end);
    ListEntry entry;
    entry.fileName = std::string(fileName);
    int32_t number = 0;
    if (digits(list, at + kListNumber, 3, &number)) entry.number = number;
    return entry;
  }
  return std::nullopt;
}

// Hands over live and deleted groups alike, with the offset of each group's head. Groups before a
// damaged one have already been visited when the damage is reported, and damaged may be null.
void forEachSynonymRecord(std::span<const uint8_t> file,
                          const std::function<void(uint32_t offset, int32_t status, std::string_view text)>& visit,
                          bool* damaged) {
  ByteReader r(file);
  if (damaged) *damaged = false;
  size_t at = 0;
  for (; r.has(at, kGroupHeadBytes);) {
    const int32_t length = r.longAt(at);
    const int32_t status = r.longAt(at + 4);
    // A group's status is live or deleted, and its text fits the file and
    // the editor's limit; anything else is damage.
    if (length < 0 || static_cast<size_t>(length) > kMaxGroupText ||
        !r.has(at + kGroupHeadBytes, static_cast<size_t>(length)) ||
        (status != kLiveGroup && status != kDeletedGroup)) {
      if (damaged) *damaged = true;
      return;
    }
    const auto bytes = r.bytesAt(at + kGroupHeadBytes, static_cast<size_t>(length));
    // The text is a view into the file's bytes, so a visitor that keeps it must copy it, as
    // readSynonymRecords does.
    visit(static_cast<uint32_t>(at), status, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    at += kGroupHeadBytes + static_cast<size_t>(length);
  }
  if (damaged && at < file.size()) *damaged = true;  // a tail shorter than a group head
}

std::vector<SynonymRecord> readSynonymRecords(std::span<const uint8_t> file, bool* damaged) {
  std::vector<SynonymRecord> records;
  forEachSynonymRecord(
      file,
      [&](uint32_t offset, int32_t status, std::string_view text) {
        records.push_back({offset, status, std::string(text)});
      },
      damaged);
  return records;
}

std::vector<std::string> synonymWords(std::string_view text) {
  std::vector<std::string> words;
  for (size_t from = 0; from <= text.size();) {
    const size_t bar = std::min(text.find('|', from), text.size());
    // Empty words are dropped and long ones cut: "a||b" gives a and b.
    if (bar > from) words.emplace_back(text.substr(from, std::min(bar - from, kMaxSynonymWord)));
    from = bar + 1;
  }
  return words;
}

std::optional<std::string> synonymGroupText(std::span<const std::string> words) {
  if (words.empty()) return std::nullopt;
  std::string text;
  for (const std::string& w : words) {
    // Words are refused here and not cut, and one that contains '|' would be read back by
    // synonymWords as two.
    if (w.empty() || w.size() > kMaxSynonymWord || w.find('|') != std::string::npos) return std::nullopt;
    if (!text.empty()) text.push_back('|');
    text += w;
    if (text.size() > kMaxGroupText) return std::nullopt;
  }
  return text;
}

std::string synonymGroupRecord(std::string_view text) {
  std::string record(kGroupHeadBytes, '\0');
  packLong(static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(record.data()));
  packLong(kLiveGroup, reinterpret_cast<uint8_t*>(record.data()) + 4);
  return record.append(text);
}

// Deleted groups, and groups with no word between their bars, are left out, so an index in the
// result is not a record number.
std::vector<std::vector<std::string>> readSynonymGroups(std::span<const uint8_t> file, bool* damaged) {
  std::vector<std::vector<std::string>> groups;
  for (const SynonymRecord& record : readSynonymRecords(file, damaged)) {
    if (record.status != kLiveGroup) continue;
    std::vector<std::string> words = synonymWords(record.text);
    if (!words.empty()) groups.push_back(std::move(words));
  }
  return groups;
}

// The record keeps its fixed width because each part is cut to its column and replaces as many
// bytes as it brings.
std::string listRecord(std::string_view name, uint8_t kind, std::string_view fileName) {
  std::string record(kListRecordBytes, ' ');
  record.replace(0, std::min(name.size(), kListNameBytes), name.substr(0, kListNameBytes));
  record[kListKind] = static_cast<char>(kind);
  record.replace(kListFileName, std::min(fileName.size(), kListFileNameBytes), fileName.substr(0, kListFileNameBytes));
  return record;
}

}  // namespace tolmeris::thesaurus
