#include "tolmeris/key_update.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_edit.h"
#include "tolmeris/index_files.h"
#include "tolmeris/read_ahead_file.h"
#include "tolmeris/record_store.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::keyupdate {

namespace {

constexpr char kStopWordFile[] = "stopword.ths";
// Key indexes up to this size are read whole for the lookups of one call.
constexpr uint64_t kIndexInMemory = 16u << 20;
// The adjacency file is read a window of this size at a time.
constexpr size_t kChainWindow = 32 * 1024;

struct WordPositions {
  std::string key;  // cut to the index's key length
  std::vector<int32_t> positions;
};

bool isWordIndexType(uint16_t type) {
  return type >= kAlphanumericSpan && type <= kDbLinkSpan;
}

// The value of field `index` of a record text, or nullopt when the text's
// offset table does not fit it.
std::optional<std::string> fieldValue(const std::string& text, size_t fields, size_t index) {
  auto values = records::splitRecordText(text, fields);
  if (!values || index >= values->size()) return std::nullopt;
  return std::move((*values)[index]);
}

// The words of the value with their positions, grouped by key in order of
// first appearance; each key cut to `keyLength` as indexing cuts it.
std::vector<WordPositions> groupedWords(const definition::FieldEntry& field, int subField, const std::string& value,
                                        const words::WordOptions& options, size_t keyLength) {
  std::vector<uint16_t> subTypes;
  for (const auto& s : field.subFields) subTypes.push_back(s.type);
  std::vector<WordPositions> out;
  words::forEachWordKey(field.type, subTypes, value, options, [&](const words::FieldWord& w) {
    if (w.subField != subField) return;
    const std::string key(w.key.substr(0, std::min(w.key.size(), keyLength)));
    auto it = std::find_if(out.begin(), out.end(), [&](const WordPositions& g) { return g.key == key; });
    if (it == out.end()) {
      out.push_back({key, {}});
      it = out.end() - 1;
    }
    it->positions.push_back(w.position);
  });
  return out;
}

bool writeLong(File& file, uint64_t offset, int32_t value) {
  uint8_t bytes[4];
  packLong(value, bytes);
  return file.write(offset, bytes, 4);
}

using Block = keyindex::AdjacencyBlock;

bool samePositions(const std::vector<uint8_t>& entries, size_t start, size_t end, const std::vector<int32_t>& want) {
  if ((end - start - 8) / 4 != want.size()) return false;
  for (size_t k = 0; k < want.size(); ++k) {
    if (unpackLong(entries.data() + start + 8 + 4 * k) != want[k]) return false;
  }
  return true;
}

void appendEntry(std::string& out, int32_t record, const std::vector<int32_t>& positions) {
  ByteBuilder b;
  b.appendLong(record);
  b.appendLong(static_cast<int32_t>(positions.size()));
  for (int32_t p : positions) b.appendLong(p);
  out += b.take();
}

// The blocks that one call appends, and the links that then point at them:
// all blocks go to disk first, so that no link ever points past the file.
struct Pending {
  uint64_t fileEnd = 0;  // where the next block goes
  std::string blocks;
  struct Link {
    bool inKeyIndex;
    uint64_t at;
    int32_t value;
  };
  std::vector<Link> links;
};

enum class Step { ok, damaged, failed };

// Plans the blocks and links that bring the entry of `record` in the chain
// of the key record at `keyAt` in line with `positions`. The chain is read by
// the one chain reader, up to the block that holds the record.
Step updateChain(File& adjacency, size_t keyLength, int64_t keyAt, int32_t head, int32_t record,
                 const std::vector<int32_t>& positions, Pending* pending) {
  uint64_t size = 0;
  if (!adjacency.size(&size)) return Step::failed;
  keyindex::AdjacencyChain chain(adjacency, size, head);
  Block previous;
  Block block;
  bool holder = false;
  size_t start = 0, end = 0;
  for (Block next; chain.next(&next);) {
    if (block.at != keyindex::kNone) std::swap(previous, block);
    std::swap(block, next);
    if (block.find(record, &start, &end)) {
      holder = true;
      break;
    }
  }
  if (chain.status() != keyindex::ReadStatus::ok)
    return chain.status() == keyindex::ReadStatus::damaged ? Step::damaged : Step::failed;

  std::string out;
  // The link to the new block: the key's head, or the next link of a block.
  bool fromHead = false;
  uint64_t linkAt = 0;
  if (holder) {
    if (samePositions(block.entries, start, end, positions)) return Step::ok;
    std::string entries(reinterpret_cast<const char*>(block.entries.data()), start);
    appendEntry(entries, record, positions);
    entries.append(reinterpret_cast<const char*>(block.entries.data()) + end, block.entries.size() - end);
    ByteBuilder b;
    b.appendLong(static_cast<int32_t>(entries.size()));
    b.append(entries);
    b.appendLong(block.next);
    out = b.take();
    fromHead = previous.at == keyindex::kNone;
    if (!fromHead) linkAt = previous.linkAt();
  } else {
    std::string entries;
    appendEntry(entries, record, positions);
    ByteBuilder b;
    b.appendLong(static_cast<int32_t>(entries.size()));
    b.append(entries);
    b.appendLong(keyindex::kNone);
    out = b.take();
    // Linked from the chain's last block, or from the head of a key without a chain.
    fromHead = block.at == keyindex::kNone;
    if (!fromHead) linkAt = block.linkAt();
  }
  if (pending->fileEnd + out.size() > keyindex::kMaxFileOffset) return Step::failed;
  const auto newAt = static_cast<int32_t>(pending->fileEnd);
  pending->blocks += out;
  pending->fileEnd += out.size();
  if (fromHead) pending->links.push_back({true, static_cast<uint64_t>(keyAt) + keyLength + 13, newAt});
  else pending->links.push_back({false, linkAt, newAt});
  return Step::ok;
}

// Plans taking `record` out of the chains of `keys` (none of them a word of
// its text), its new blocks placed from `plan->end`; the new heads of keys
// whose first block changes go to `heads` (key index offset, value). Damage
// is found here, before anything is written.
Step planChainExits(File& adjacency, uint64_t fileSize, File& keyIndex, size_t keyLength,
                    const std::vector<std::string>& keys, int32_t record, keyedit::AdjacencyPlan* plan,
                    std::vector<std::pair<uint64_t, int32_t>>* heads) {
  for (const std::string& key : keys) {
    keyindex::ReadStatus status = keyindex::ReadStatus::ok;
    const int64_t keyAt = keyindex::findKey(keyIndex, keyLength, key, &status);
    if (status != keyindex::ReadStatus::ok) return Step::failed;
    if (keyAt < 0) continue;  // a key whose index never took it holds no chain
    const uint64_t headAt = static_cast<uint64_t>(keyAt) + keyLength + 13;
    uint8_t bytes[4];
    if (!keyIndex.readExact(headAt, bytes, 4)) return Step::failed;
    const int32_t head = unpackLong(bytes);
    int32_t newHead = head;
    const keyedit::Edit edit = keyedit::planChainRemoval(adjacency, fileSize, head, record, plan, &newHead);
    if (edit != keyedit::Edit::ok) return edit == keyedit::Edit::damaged ? Step::damaged : Step::failed;
    if (newHead != head) heads->emplace_back(headAt, newHead);
  }
  return Step::ok;
}

}  // namespace

std::string positionIndexName(const definition::FieldEntry& field, int subField) {
  if (subField > 0) return keyindex::keyIndexFileName(field.number, subField, keyindex::kWordKey);
  if (field.type == kFullText || field.type == kTextFile)
    return keyindex::keyIndexFileName(field.number, 0, keyindex::kValueKey);
  if (isWordIndexType(field.type)) return keyindex::keyIndexFileName(field.number, 0, keyindex::kWordKey);
  return {};
}

int aggiornaChiaviDoc(const Database& db, File& pnt, File& keyIndex, int field, int subFieldIndex, int32_t record,
                      const Report& report) {
  return aggiornaChiaviDoc(db, pnt, keyIndex, field, subFieldIndex, record, report, {});
}

int aggiornaChiaviDoc(const Database& db, File& pnt, File& keyIndex, int field, int subFieldIndex, int32_t record,
                      const Report& report, std::span<const std::string> formerKeys) {
  const auto& fields = db.definition.fields;
  auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.number == field; });
  if (it == fields.end()) return -1;
  const definition::FieldEntry& entry = *it;
  const int subField = subFieldIndex + 1;
  if (subField < 0 || (subField > 0 && static_cast<size_t>(subField) > entry.subFields.size())) return -1;

  records::RecordPnt pntEntry;
  if (records::readEntry(pnt, record, &pntEntry) != records::TextStatus::ok) return -1;
  const std::string textPath = db.folder + records::kTextFile;
  auto textFile = db.fs.open(textPath, OpenMode::read, Share::readWrite);
  if (!textFile) {
    report("F002", textPath);
    return -1;
  }
  std::string text;
  if (records::readStoredText(*textFile, pntEntry, &text) != records::TextStatus::ok) return -1;
  textFile.reset();
  const bool coded = db.definition.textsCoded();
  if (records::finishText(&text, coded) != records::TextStatus::ok) return -1;
  const auto value = fieldValue(text, fields.size(), static_cast<size_t>(it - fields.begin()));
  if (!value) return -1;

  words::StopWordList stopList;
  const uint8_t stopWords = db.definition.optionByte(definition::kStopWords);
  if (stopWords == 1) {
    const std::string stopPath = db.folder + kStopWordFile;
    std::string bytes;
    if (!readWholeFile(db.fs, stopPath, &bytes)) {
      report("F002", stopPath);
      return -1;
    }
    stopList = words::StopWordList(bytes);
  }
  std::span<const uint8_t, definition::kBlockSize> block(db.definition.options);
  const auto options = words::WordOptions::fromOptionsBlock(block, db.codePage, &stopList);
  const size_t keyLength = keyindex::keyLength(entry, subField);
  if (keyLength == 0) return -1;
  const auto groups = groupedWords(entry, subField, *value, options, keyLength);
  // The keys that the undone update gave the record and its text lacks.
  std::vector<std::string> stale;
  for (const std::string& former : formerKeys) {
    const std::string key(keyedit::indexKeyText(former, keyLength));
    if (key.empty() || std::find(stale.begin(), stale.end(), key) != stale.end()) continue;
    if (std::none_of(groups.begin(), groups.end(), [&](const WordPositions& g) { return g.key == key; }))
      stale.push_back(key);
  }
  if (groups.empty() && stale.empty()) return 1;

  const std::string adjacencyPath = db.folder + keyindex::adjacencyFileName(field, subField);
  auto adjacency = db.fs.open(adjacencyPath, OpenMode::readWrite, Share::none);
  if (!adjacency) {
    report("F002", adjacencyPath);
    return -1;
  }
  Pending pending;
  if (!adjacency->size(&pending.fileEnd)) return -1;
  const uint64_t blocksAt = pending.fileEnd;
  if (blocksAt > keyindex::kMaxFileOffset) return -1;
  // A chain's blocks are small and often near one another; the blocks
  // appended by this call lie past the view's end and are never read back.
  ReadAheadFile chains(*adjacency, kChainWindow, blocksAt);
  // An index of moderate size is searched in memory: one read in place of a
  // dozen for each word.
  std::string indexBytes;
  uint64_t indexSize = 0;
  const bool inMemory = keyIndex.size(&indexSize) && indexSize <= kIndexInMemory;
  if (inMemory) {
    indexBytes.resize(static_cast<size_t>(indexSize));
    if (indexSize > 0 && !keyIndex.readExact(0, indexBytes.data(), indexBytes.size())) return -1;
  }
  const std::span<const uint8_t> memory(reinterpret_cast<const uint8_t*>(indexBytes.data()), indexBytes.size());
  for (const WordPositions& g : groups) {
    keyindex::ReadStatus status = keyindex::ReadStatus::ok;
    const int64_t keyAt = inMemory ? keyindex::findKey(memory, keyLength, g.key)
                                   : keyindex::findKey(keyIndex, keyLength, g.key, &status);
    if (status != keyindex::ReadStatus::ok) return -1;
    // A word that is no key of the index has no chain to hold its positions.
    if (keyAt < 0) continue;
    uint8_t head[4];
    const uint64_t headAt = static_cast<uint64_t>(keyAt) + keyLength + 13;
    if (inMemory) std::memcpy(head, indexBytes.data() + headAt, 4);
    else if (!keyIndex.readExact(headAt, head, 4)) return -1;
    if (const Step s = updateChain(chains, keyLength, keyAt, unpackLong(head), record, g.positions, &pending);
        s != Step::ok) {
      // A damaged chain names its file; nothing has been written.
      if (s == Step::damaged) report("F003", adjacencyPath);
      return -1;
    }
  }
  // The record leaves the chains of the keys its text lost, planned after
  // the blocks above.
  keyedit::AdjacencyPlan exits;
  exits.end = pending.fileEnd;
  std::vector<std::pair<uint64_t, int32_t>> exitHeads;
  if (const Step s = planChainExits(*adjacency, blocksAt, keyIndex, keyLength, stale, record, &exits, &exitHeads);
      s != Step::ok) {
    if (s == Step::damaged) report("F003", adjacencyPath);
    return -1;
  }
  if (pending.blocks.empty() && exits.blocks.empty() && exits.links.empty() && exitHeads.empty()) return 1;
  if (!pending.blocks.empty()) {
    // The new blocks are on disk before anything points at them.
    if (!adjacency->write(blocksAt, pending.blocks.data(), pending.blocks.size()) || !adjacency->flush()) return -1;
    for (const auto& link : pending.links) {
      if (!writeLong(link.inKeyIndex ? keyIndex : *adjacency, link.at, link.value)) return -1;
    }
  }
  if (!keyedit::applyAdjacencyPlan(*adjacency, pending.fileEnd, exits)) return -1;
  for (const auto& [at, value] : exitHeads) {
    if (!writeLong(keyIndex, at, value)) return -1;
  }
  return adjacency->flush() && keyIndex.flush() ? 1 : -1;
}

}  // namespace tolmeris::keyupdate
