/*
 * Walks, encodes, decodes and edits chains of link records, each of which ends in the offset of
 * the next. linkChain checks a chain record by record and returns the heads, which readLinks,
 * commitLinks and editLinks use as their map of the file. New links gather in a work file;
 * commitLinks appends those of state 1 to the links file and only then hooks them to the chain's
 * end, in the pointers file or in the last record. Offsets are signed 32-bit, so files may not
 * grow past that. Deleted records keep their bytes and their place in the chain.
 */
#include "tolmeris/link_chain.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/read_ahead_file.h"
#include "tolmeris/record_store.h"

namespace tolmeris::links {

namespace {

constexpr size_t kFront = 5;  // the size and the state byte

// The long at `at` of an entry's body; false past its end.
bool longAt(ByteReader& body, uint64_t at, int32_t* value) {
  // The first test keeps the cast from cutting `at` short where size_t has 32 bits: two lengths
  // near 2^31, as linkState adds them, already pass 2^32.
  if (at > SIZE_MAX - 4 || !body.has(static_cast<size_t>(at), 4)) return false;
  *value = body.longAt(static_cast<size_t>(at));
  return true;
}

// A next offset of -1 or -2 ends a chain (the file's writers have used both).
bool endsChain(int64_t next) {
  return next == -1 || next == -2;
}

}  // namespace

// Answers with `head` itself, not with the link's own offset, as soon as the walk meets an entry
// of state 1 and kind 0. Otherwise the answer tells whether an entry with a nonzero state was
// passed. A chain that breaks off is no error here: the walk stops and judges by what it has
// counted so far.
int64_t linkState(File& links, int32_t head) {
  uint64_t size = 0;
  if (!links.size(&size)) return kNoLinkInUse;
  int64_t inUse = 0;
  int64_t offset = head;
  std::vector<uint8_t> body;
  // An entry takes at least kFront bytes, so this count is enough for a chain whose entries do not
  // overlap, and a looping one runs it down. A negative offset ends the walk too, a negative head
  // before its first step.
  for (uint64_t steps = size / kFront + 1; offset >= 0 && steps > 0; --steps) {
    uint8_t frontBytes[kFront] = {};
    if (static_cast<uint64_t>(offset) + kFront > size ||
        !links.readExact(static_cast<uint64_t>(offset), frontBytes, kFront))
      break;
    ByteReader front(frontBytes, kFront);
    const int32_t entrySize = front.longAt(0);
    // Nine bytes are the front and a four-byte next field. With less, `body.size() - 4` further
    // down would wrap.
    if (entrySize < 9 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(entrySize) > size) break;
    const uint8_t state = front.byteAt(4);
    if (state != 0) ++inUse;
    body.resize(static_cast<size_t>(entrySize) - kFront);
    if (!links.readExact(static_cast<uint64_t>(offset) + kFront, body.data(), body.size())) break;
    ByteReader r(body);
    int32_t next = -1;
    // Offsets in the body lie 5 below those in the record, so the length at 8 is the one
    // encodeLink puts at 13. With a length of 3, an entry of kind 1 has its next at 99 in the
    // body, which is 104 in the record: the last four of its 108 bytes.
    const uint8_t kind = r.byteAt(0);
    if (state == 1 && kind <= 2) {
      int32_t l = 0, m = 0;
      bool found = false;
      switch (kind) {
        case 0:
          return head;
        case 1:
          found = longAt(r, 8, &l) && l >= 0 && longAt(r, static_cast<uint64_t>(l) + 96, &next);
          break;
        default:
          found = longAt(r, 8, &l) && l >= 0 && longAt(r, static_cast<uint64_t>(l) + 42, &m) && m >= 0 &&
                  longAt(r, static_cast<uint64_t>(l) + 42 + static_cast<uint64_t>(m) + 4, &next);
          break;
      }
      if (!found) break;
    } else {
      // An entry that is not of state 1, or is of a higher kind, is not parsed. Its next is taken
      // from the last four bytes, whatever lies before them.
      longAt(r, body.size() - 4, &next);
    }
    offset = next;
  }
  return inUse == 0 ? kNoLinkInUse : kNoValidLink;
}

// A head goes into `out` only after its record and its next offset have passed the checks, so
// after `damaged` or `ioError` it still holds the good start of the chain. readLinks hands that
// start on, while commitLinks and editLinks refuse to write. A head of -1 or -2 is an empty chain
// and needs no look at the file.
ChainRead linkChain(File& links, int32_t head, std::vector<LinkHead>* out) {
  out->clear();
  uint64_t size = 0;
  if (endsChain(head)) return ChainRead::ok;
  if (!links.size(&size)) return ChainRead::ioError;
  const auto fits = [&](int64_t offset) {
    return offset >= 0 && static_cast<uint64_t>(offset) + kSmallestLink <= size;
  };
  int64_t offset = head;
  std::set<int64_t> visited;
  std::map<uint64_t, uint64_t> taken;  // the records passed, by offset: their ends
  for (uint64_t steps = size / kSmallestLink; !endsChain(offset); --steps) {
    // A chain that comes back to a record it passed loops: it ends there.
    if (steps == 0 || !fits(offset) || !visited.insert(offset).second) return ChainRead::damaged;
    const auto at = static_cast<uint64_t>(offset);
    uint8_t front[17] = {};
    if (!links.readExact(at, front, sizeof front)) return ChainRead::ioError;
    ByteReader r(front, sizeof front);
    LinkHead h;
    h.offset = at;
    h.size = r.longAt(0);
    h.state = r.byteAt(4);
    h.kind = r.byteAt(5);
    if (h.size < kSmallestLink || at + static_cast<uint64_t>(h.size) > size) return ChainRead::damaged;
    // The records of a chain never share a byte: a write to one would
    // change another.
    const uint64_t end = at + static_cast<uint64_t>(h.size);
    // The ranges in `taken` are disjoint, so looking at the two neighbours is enough. With 200 to
    // 310 taken, a record at 250 fails because the range before it ends past 250, and one from 100
    // to 210 fails because the range after it starts below 210.
    const auto after = taken.lower_bound(at);
    if ((after != taken.end() && after->first < end) || (after != taken.begin() && std::prev(after)->second > at))
      return ChainRead::damaged;
    taken.emplace(at, end);
    const int64_t l = r.longAt(13);
    // Only records of state 1 and of kinds 0 to 2 must have lengths that add up to their size. The
    // others need just a possible size and next, so that the chain can pass through them.
    if (h.state == 1 && h.kind <= 2) {
      int64_t expected = 105 + l;
      if (h.kind == 2) {
        uint8_t m[4] = {};
        // The path length occupies the four bytes from 47 + l on, so the record must reach 51 + l
        // before it is read.
        if (l < 1 || 51 + l > h.size) return ChainRead::damaged;
        if (!links.readExact(at + 47 + static_cast<uint64_t>(l), m, 4)) return ChainRead::ioError;
        const int64_t pathLength = ByteReader(m, 4).longAt(0);
        if (pathLength < 1) return ChainRead::damaged;
        // With l = 3 and a path length of 6 the record must have exactly 64 bytes.
        expected = 55 + l + pathLength;
      }
      if (l < (h.kind == 0 ? 0 : 1) || h.size != expected) return ChainRead::damaged;
    }
    for (size_t i = 6; i < kLinkHeadBytes && front[i] != 0; ++i) h.code += static_cast<char>(front[i]);
    uint8_t next[4] = {};
    if (!links.readExact(at + static_cast<uint64_t>(h.size) - 4, next, 4)) return ChainRead::ioError;
    h.next = ByteReader(next, 4).longAt(0);
    // This comes before the push, so a record whose next leads outside the file is itself left out
    // of `out`.
    if (!endsChain(h.next) && !fits(h.next)) return ChainRead::damaged;
    offset = h.next;
    out->push_back(std::move(h));
  }
  return ChainRead::ok;
}

}  // namespace tolmeris::links

namespace tolmeris::links {

namespace {

// The cut at the zero comes first, so blanks in front of it count as trailing: "ab  " followed by
// a zero becomes "ab". A span of blanks alone becomes empty.
std::string cutSpan(const Link& link) {
  std::string span = link.span.substr(0, link.span.find('\0'));
  while (!span.empty() && span.back() == ' ') span.pop_back();
  return span;
}

// The length of a text stored with its closing zero, from the first zero on
// cut away: what a reader finds again.
std::string storedText(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

// l and m count the closing zero: an empty span still takes one byte, while a whole-record link
// has no span and l = 0. Span "ab" and path "a.txt" give l = 3 and m = 6, so a link to a file has
// 64 bytes, with m at 50, the path at 54 and next at 60. The size does not depend on `next`, so
// callers can work out offsets before they link the records.
std::string encodeLink(const Link& link, int32_t next) {
  const bool spanLink = link.kind != kWholeRecord;
  const std::string span = spanLink ? cutSpan(link) : std::string();
  const size_t l = spanLink ? span.size() + 1 : 0;
  const std::string path = storedText(link.path);
  const size_t m = path.size() + 1;
  const size_t size = link.kind == kSpanToFile ? 55 + l + m : 105 + l;
  std::string bytes(size, '\0');
  ByteWriter w(bytes.data(), bytes.size());
  w.longAt(0, static_cast<int32_t>(size));
  w.byteAt(4, link.state);
  w.byteAt(5, link.kind);
  if (spanLink) {
    w.textAt(6, kFieldCodeSize, link.code);
    w.longAt(9, link.spanOffset);
    w.longAt(13, static_cast<int32_t>(l));
    w.textAt(17, l, span);
  }
  w.textAt(17 + l, kLabelSize, link.label);
  if (link.kind == kSpanToFile) {
    w.longAt(47 + l, static_cast<int32_t>(m));
    w.textAt(51 + l, m, path);
  } else {
    w.textAt(47 + l, kDatabaseNameSize, link.database);
    w.longAt(67 + l, link.record);
    w.textAt(71 + l, kSecondTextSize, link.second);
  }
  w.longAt(size - 4, next);
  return bytes;
}

// Takes exactly one record: the size it states must equal the number of bytes given. The state is
// not judged, so a deleted record decodes too if its body still fits. `next` may be null and is
// set only on success.
std::optional<Link> decodeLink(std::span<const uint8_t> bytes, int32_t* next) {
  ByteReader r(bytes);
  const int64_t size = r.longAt(0);
  if (size < kSmallestLink || static_cast<uint64_t>(size) != bytes.size()) return std::nullopt;
  Link link;
  link.state = r.byteAt(4);
  link.kind = r.byteAt(5);
  if (link.kind > kSpanToFile) return std::nullopt;
  const int64_t l = r.longAt(13);
  // l decides where the later fields lie, so it is bounded before it is used. Whether the reads
  // stayed within the bytes is asked once, by `r.ok()` after the last of them.
  if (l < (link.kind == kWholeRecord ? 0 : 1) || l > size) return std::nullopt;
  const auto ul = static_cast<size_t>(l);
  if (link.kind != kWholeRecord) {
    link.code = r.textAt(6, kFieldCodeSize);
    link.spanOffset = r.longAt(9);
    link.span = r.textAt(17, ul);
  }
  link.label = r.textAt(17 + ul, kLabelSize);
  if (link.kind == kSpanToFile) {
    const int64_t m = r.longAt(47 + ul);
    if (m < 1 || 55 + l + m != size) return std::nullopt;
    link.path = r.textAt(51 + ul, static_cast<size_t>(m));
  } else {
    if (105 + l != size) return std::nullopt;
    link.database = r.textAt(47 + ul, kDatabaseNameSize);
    link.record = r.longAt(67 + ul);
    link.second = r.textAt(71 + ul, kSecondTextSize);
  }
  const int32_t after = r.longAt(static_cast<size_t>(size) - 4);
  if (!r.ok()) return std::nullopt;
  if (next) *next = after;
  return link;
}

// Links come out in chain order. The result of the walk is returned last, so with `damaged` the
// links before the break may still be in `out`, and a caller must look at both.
ChainRead readLinks(File& file, int32_t head, std::vector<Link>* out, bool withDeleted) {
  out->clear();
  // The links of one commit lie side by side: a chain's many small reads
  // become a few large ones.
  ReadAheadFile links(file, 64 * 1024);
  std::vector<LinkHead> chain;
  const ChainRead walked = linkChain(links, head, &chain);
  std::vector<uint8_t> bytes;
  for (const LinkHead& h : chain) {
    if (h.state != 1 && !withDeleted) continue;
    bytes.resize(static_cast<size_t>(h.size));
    if (!links.readExact(h.offset, bytes.data(), bytes.size())) return ChainRead::ioError;
    auto link = decodeLink(bytes);
    if (!link) {
      // A valid link was checked by the walk; a deleted one may hold any body.
      if (h.state == 1) return ChainRead::damaged;
      continue;
    }
    out->push_back(std::move(*link));
  }
  return walked;
}

// False covers both a record without an entry and a failed read. commitLinks therefore asks
// entryOffset first, to tell noEntry from ioError.
bool readFirstHead(File& pointers, int32_t record, int32_t* head) {
  uint64_t size = 0;
  if (!pointers.size(&size)) return false;
  const auto at = records::entryOffset(record, size);
  uint8_t b[4] = {};
  if (!at || !pointers.readExact(*at + kFirstHeadAt, b, 4)) return false;
  *head = unpackLong(b);
  return true;
}

// The old size of the file is the new record's offset, and the four bytes before it are the next
// field of the record that was last. In a file of 105 bytes, the value 105 goes to offset 101.
WriteResult appendToWorkFile(File& work, const Link& link) {
  uint64_t size = 0;
  if (!work.size(&size)) return WriteResult::ioError;
  if (size > static_cast<uint64_t>(INT32_MAX) - 4096) return WriteResult::damaged;
  const std::string record = encodeLink(link);
  if (size > 0) {
    // A file shorter than one record has no next field to set, and below four bytes `size - 4`
    // would wrap.
    if (size < static_cast<uint64_t>(kSmallestLink)) return WriteResult::damaged;
    uint8_t b[4];
    packLong(static_cast<int32_t>(size), b);
    if (!work.write(size - 4, b, 4)) return WriteResult::ioError;
  }
  if (!work.write(size, record.data(), record.size()) || !work.flush()) return WriteResult::ioError;
  return WriteResult::done;
}

// The copies of `model` differ only in `record` and next, so they are equally long and each offset
// is known beforehand. In a file of 105 bytes, three copies of 105 bytes go to 105, 210 and 315,
// with next 210, 315 and -1.
WriteResult appendAllToWorkFile(File& work, const Link& model, std::span<const int32_t> targets) {
  if (targets.empty()) return WriteResult::nothing;
  uint64_t size = 0;
  if (!work.size(&size)) return WriteResult::ioError;
  if (size > 0 && size < static_cast<uint64_t>(kSmallestLink)) return WriteResult::damaged;
  Link link = model;
  link.record = targets.front();
  const size_t each = encodeLink(link).size();
  if (size + static_cast<uint64_t>(each) * targets.size() > static_cast<uint64_t>(INT32_MAX) - 4096)
    return WriteResult::damaged;
  std::string appended;
  appended.reserve(each * targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    link.record = targets[i];
    const uint64_t after = size + appended.size() + each;
    appended += encodeLink(link, i + 1 < targets.size() ? static_cast<int32_t>(after) : -1);
  }
  if (!work.write(size, appended.data(), appended.size()) || !work.flush()) return WriteResult::ioError;
  // The former last record is joined to the new ones only after these are flushed, so that a stop
  // in between does not leave it pointing past the end.
  if (size > 0) {
    uint8_t b[4];
    packLong(static_cast<int32_t>(size), b);
    if (!work.write(size - 4, b, 4) || !work.flush()) return WriteResult::ioError;
  }
  return WriteResult::done;
}

// Steps from record to record by their sizes and does not follow the next fields, so the links
// come in file order. The sizes must fill the bytes exactly, and a record of state 1 must decode,
// or the whole input is refused. Empty input gives an empty list. Deleted records that still
// decode are listed too; commitLinks drops them.
std::optional<std::vector<Link>> workFileLinks(std::string_view bytes) {
  std::vector<Link> out;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < static_cast<size_t>(kSmallestLink)) return std::nullopt;
    const int64_t size = unpackLong(data + at);
    if (size < kSmallestLink || static_cast<uint64_t>(size) > bytes.size() - at) return std::nullopt;
    auto link = decodeLink(std::span<const uint8_t>(data + at, static_cast<size_t>(size)));
    // A record left deleted in the work file is passed over, whatever it holds.
    if (link) {
      out.push_back(std::move(*link));
    } else if (data[at + 4] == 1) {
      return std::nullopt;
    }
    at += static_cast<size_t>(size);
  }
  return out;
}

// The checks all come before the first write, so a result other than done or ioError leaves the
// files as they were. The work file is only read: it keeps its links, and a second call would
// append them again.
WriteResult commitLinks(File& pointers, File& links, File& work, int32_t record) {
  uint64_t workSize = 0;
  if (!work.size(&workSize)) return WriteResult::ioError;
  if (workSize == 0) return WriteResult::nothing;
  if (workSize > (1u << 30)) return WriteResult::damaged;
  std::string bytes(static_cast<size_t>(workSize), '\0');
  if (!work.readExact(0, bytes.data(), bytes.size())) return WriteResult::ioError;
  const auto staged = workFileLinks(bytes);
  if (!staged) return WriteResult::damaged;

  uint64_t pointersSize = 0;
  if (!pointers.size(&pointersSize)) return WriteResult::ioError;
  const auto entryAt = records::entryOffset(record, pointersSize);
  if (!entryAt) return WriteResult::noEntry;
  int32_t head = -1;
  if (!readFirstHead(pointers, record, &head)) return WriteResult::ioError;

  // Where the chain's end lies now: the head, or the next field of its last
  // record (deleted ones included).
  std::vector<LinkHead> chain;
  const ChainRead walked = linkChain(links, head, &chain);
  if (walked == ChainRead::ioError) return WriteResult::ioError;
  if (walked != ChainRead::ok || (!endsChain(head) && chain.empty())) return WriteResult::damaged;

  uint64_t end = 0;
  if (!links.size(&end)) return WriteResult::ioError;
  std::string appended;
  std::vector<const Link*> valid;
  for (const Link& l : *staged) {
    if (l.state == 1) valid.push_back(&l);
  }
  if (valid.empty()) return WriteResult::nothing;
  for (size_t i = 0; i < valid.size(); ++i) {
    // Encoded here just for its length, which gives the offset of the link after it. With the
    // links file at 400 bytes and two links of 105, the first goes to 400 with next 505 and the
    // second to 505 with -1.
    const std::string r = encodeLink(*valid[i], -1);
    const uint64_t here = end + appended.size();
    const uint64_t after = here + r.size();
    if (after > static_cast<uint64_t>(INT32_MAX)) return WriteResult::damaged;
    appended += encodeLink(*valid[i], i + 1 < valid.size() ? static_cast<int32_t>(after) : -1);
  }
  // The new links are flushed before anything points to them. A stop after this leaves unreached
  // bytes at the end of the file and the old chain whole.
  if (!links.write(end, appended.data(), appended.size()) || !links.flush()) return WriteResult::ioError;

  uint8_t first[4];
  packLong(static_cast<int32_t>(end), first);
  if (chain.empty()) {
    if (!pointers.write(*entryAt + kFirstHeadAt, first, 4) || !pointers.flush()) return WriteResult::ioError;
  } else {
    const LinkHead& last = chain.back();
    if (!links.write(last.offset + static_cast<uint64_t>(last.size) - 4, first, 4) || !links.flush())
      return WriteResult::ioError;
  }
  return WriteResult::done;
}

// Edits pair off with the links of state 1 in chain order: with states 1, 0, 1 the second edit
// meets the third record. An action other than remove or relabel uses up its turn and changes
// nothing. Surplus edits are ignored and surplus links stay as they are. Edits are written one by
// one in place, so after ioError some may already be done.
WriteResult editLinks(File& links, int32_t head, std::span<const LinkEdit> edits, std::span<const Link> expected) {
  std::vector<LinkHead> chain;
  const ChainRead walked = linkChain(links, head, &chain);
  if (walked == ChainRead::ioError) return WriteResult::ioError;
  if (walked != ChainRead::ok) return WriteResult::damaged;
  if (chain.empty()) return WriteResult::nothing;
  if (!expected.empty()) {
    std::vector<Link> valid;
    const ChainRead read = readLinks(links, head, &valid);
    if (read == ChainRead::ioError) return WriteResult::ioError;
    if (read != ChainRead::ok) return WriteResult::damaged;
    // Edits go by position alone, so the links must still be those the caller saw. Only the
    // beginning is compared: links added behind the expected ones do no harm.
    if (valid.size() < expected.size() || !std::equal(expected.begin(), expected.end(), valid.begin()))
      return WriteResult::changedMeanwhile;
  }
  size_t next = 0;
  for (const LinkHead& h : chain) {
    if (h.state != 1) continue;
    if (next == edits.size()) break;
    const LinkEdit& edit = edits[next++];
    if (edit.action == LinkAction::remove) {
      // Only the state byte changes. Size and next stay, so the chain still leads through the
      // record to those behind it.
      const uint8_t deleted = 0;
      if (!links.write(h.offset + kLinkStateOffset, &deleted, 1)) return WriteResult::ioError;
    } else if (edit.action == LinkAction::relabel) {
      uint8_t l[4] = {};
      if (!links.readExact(h.offset + 13, l, 4)) return WriteResult::ioError;
      // The whole field is written from a zeroed buffer, so that no bytes of a longer old label
      // stay behind.
      char label[kLabelSize] = {};
      ByteWriter(label, sizeof label).textAt(0, kLabelSize, edit.label);
      // The walk checked the record's size against L, so the label lies inside it.
      if (!links.write(h.offset + 17 + static_cast<uint64_t>(unpackLong(l)), label, sizeof label))
        return WriteResult::ioError;
    }
  }
  return links.flush() ? WriteResult::done : WriteResult::ioError;
}

// Sets both heads of each entry to -1 and writes back only the blocks where that changed
// something. In `failure` the first flag is false for the pointers file and true for the links
// file; the second tells writing from reading.
WriteResult clearChainHeads(File& pointers, ClearFailure* failure) {
  const auto failed = [&](bool writing) {
    if (failure) *failure = {false, writing};
    return WriteResult::ioError;
  };
  uint64_t size = 0;
  if (!pointers.size(&size)) return failed(false);
  constexpr size_t kBlockEntries = 100;
  // An incomplete entry at the end is not counted and stays untouched. 250 entries make blocks of
  // 100, 100 and 50.
  const uint64_t entries = size / records::kPntEntrySize;
  std::vector<uint8_t> block(kBlockEntries * records::kPntEntrySize);
  for (uint64_t first = 0; first < entries; first += kBlockEntries) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(kBlockEntries, entries - first));
    const size_t bytes = count * records::kPntEntrySize;
    const uint64_t at = first * records::kPntEntrySize;
    if (!pointers.readExact(at, block.data(), bytes)) return failed(false);
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
      uint8_t* e = block.data() + i * records::kPntEntrySize;
      for (size_t head : {kFirstHeadAt, kSecondHeadAt}) {
        if (unpackLong(e + head) != -1) {
          packLong(-1, e + head);
          changed = true;
        }
      }
    }
    if (changed && !pointers.write(at, block.data(), bytes)) return failed(true);
  }
  if (!pointers.flush()) return failed(true);
  return WriteResult::done;
}

// The heads go first. A stop between the two steps then leaves records that no head reaches, where
// the other order would leave heads leading into an empty file.
WriteResult clearAllLinks(File& pointers, File& links, ClearFailure* failure) {
  const WriteResult heads = clearChainHeads(pointers, failure);
  if (heads != WriteResult::done) return heads;
  if (!links.truncate(0) || !links.flush()) {
    if (failure) *failure = {true, true};
    return WriteResult::ioError;
  }
  return WriteResult::done;
}

}  // namespace tolmeris::links

namespace tolmeris::links {

std::vector<StretchPiece> stretchPieces(std::span<const size_t> lengths, int64_t start, int64_t length) {
  std::vector<StretchPiece> out;
  if (start < 0 || length < 1) return out;
  const int64_t end = start + length;
  int64_t lineStart = 0;
  for (size_t i = 0; i < lengths.size() && lineStart < end; ++i) {
    const int64_t lineEnd = lineStart + static_cast<int64_t>(lengths[i]);
    const int64_t from = std::max(start, lineStart), to = std::min(end, lineEnd);
    if (from < to) out.push_back({i, static_cast<int32_t>(from - lineStart), static_cast<int32_t>(to - from)});
    lineStart = lineEnd;
  }
  return out;
}

}  // namespace tolmeris::links
