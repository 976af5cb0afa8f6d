// Feeds damaged adjacency chains to the one chain reader and to the chain
// edits that read through it. Most inputs first build a sound chain of a few
// blocks (so that every input reaches deep into the reader) and then damage
// it: bytes and longs overwritten, the file cut. Whatever the bytes:
// - no read asks for a byte past the file's end;
// - the reader answers a chain sound exactly when a plain walk written apart
//   from it finds every rule kept (no two blocks overlapping among them), and then reads the same entries;
// - an edit goes ahead only when the chain up to the record's block is sound,
//   and an edit of a sound chain leaves it sound with just that entry changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/index_edit.h"
#include "tolmeris/index_files.h"

using namespace tolmeris;

namespace {

using Entries = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

// A file in memory that traps on any read or write past its end.
class BoundedFile : public File {
 public:
  explicit BoundedFile(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) __builtin_trap();
    if (size) std::memcpy(data, bytes_.data() + offset, size);
    *got = size;
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    if (offset > bytes_.size()) __builtin_trap();
    if (offset + size > bytes_.size()) bytes_.resize(offset + size);
    if (size) std::memcpy(bytes_.data() + offset, data, size);
    return true;
  }
  bool size(uint64_t* out) override {
    *out = bytes_.size();
    return true;
  }
  bool truncate(uint64_t size) override {
    bytes_.resize(size);
    return true;
  }
  bool flush() override { return true; }

 private:
  std::string bytes_;
};

// The input taken a byte at a time; zeros once it runs out.
struct Input {
  const uint8_t* at;
  size_t left;
  uint8_t next() {
    if (!left) return 0;
    --left;
    return *at++;
  }
  int32_t word() { return next() | next() << 8; }
};

struct Reference {
  bool sound = true;
  bool found = false;  // a block holding `stopAt` was reached
  Entries entries;
};

// The chain walked plainly, as the block layout and its rules read, up to
// the block that holds `stopAt` (0: the whole chain).
Reference reference(const std::string& f, int32_t head, int32_t stopAt) {
  Reference out;
  const auto size = static_cast<int64_t>(f.size());
  auto longAt = [&](int64_t at) { return static_cast<int64_t>(unpackLong(f.data() + at)); };
  auto damaged = [&] {
    out.sound = false;
    return out;
  };
  // The bytes of each block reached, its length word to its link: no two
  // blocks of a chain share one (a loop shares them all).
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (int64_t at = head; at != -1;) {
    if (at < 0 || at + 8 > size) return damaged();
    const int64_t length = longAt(at);
    if (length < 0 || length % 4 != 0 || at + 8 + length > size) return damaged();
    for (const auto& [from, to] : spans) {
      if (at < to && from < at + 8 + length) return damaged();
    }
    spans.emplace_back(at, at + 8 + length);
    const int64_t end = at + 4 + length;
    int64_t before = 0;
    bool holds = false;
    for (int64_t p = at + 4; p < end;) {
      if (end - p < 8) return damaged();
      const int64_t record = longAt(p), count = longAt(p + 4);
      if (record <= before || count < 0 || p + 8 + 4 * count > end) return damaged();
      std::vector<int32_t> positions;
      for (int64_t k = 0; k < count; ++k) {
        positions.push_back(static_cast<int32_t>(longAt(p + 8 + 4 * k)));
        if (k > 0 && positions[k] < positions[k - 1]) return damaged();
      }
      out.entries.emplace_back(static_cast<int32_t>(record), std::move(positions));
      holds = holds || record == stopAt;
      before = record;
      p += 8 + 4 * count;
    }
    const int64_t next = longAt(end);
    if (next != -1 && (next < 0 || next + 8 > size)) return damaged();
    if (holds) {
      out.found = true;
      return out;
    }
    at = next;
  }
  return out;
}

// A sound chain of a few blocks, laid out in the file in an order of the
// input's choosing (links run forwards and backwards), with unlinked blocks
// among them. *records gets the records it holds.
std::string buildChain(Input& in, int32_t* head, std::vector<int32_t>* records) {
  const size_t blocks = 1 + in.next() % 6;
  std::vector<std::string> entries(blocks);
  for (std::string& e : entries) {
    const size_t count = in.next() % 5;
    int32_t record = in.next() % 4;
    for (size_t i = 0; i < count; ++i) {
      record += 1 + in.next() % 3;
      records->push_back(record);
      const int32_t positions = in.next() % 4;
      int32_t position = in.next() % 5;
      char b[4];
      packLong(record, b);
      e.append(b, 4);
      packLong(positions, b);
      e.append(b, 4);
      for (int32_t k = 0; k < positions; ++k) {
        position += in.next() % 3;  // equal positions are sound
        packLong(position, b);
        e.append(b, 4);
      }
    }
  }
  // The place of each block in the file, and a dead block first or not.
  std::vector<size_t> order(blocks);
  for (size_t i = 0; i < blocks; ++i) order[i] = i;
  for (size_t i = blocks; i > 1; --i) std::swap(order[i - 1], order[in.next() % i]);
  std::string file = (in.next() & 1) ? std::string("\x08\0\0\0\x01\0\0\0\0\0\0\0\xff\xff\xff\xff", 16) : "";
  std::vector<size_t> at(blocks);
  for (size_t i : order) {
    at[i] = file.size();
    file.append(8 + entries[i].size(), '\0');
  }
  for (size_t i = 0; i < blocks; ++i) {
    packLong(static_cast<int32_t>(entries[i].size()), file.data() + at[i]);
    std::memcpy(file.data() + at[i] + 4, entries[i].data(), entries[i].size());
    packLong(i + 1 < blocks ? static_cast<int32_t>(at[i + 1]) : -1, file.data() + at[i] + 4 + entries[i].size());
  }
  *head = static_cast<int32_t>(at[0]);
  return file;
}

// Damages the file as the rest of the input says.
void damage(Input& in, std::string* file, int32_t* head) {
  while (in.left >= 3) {
    const uint8_t how = in.next();
    const auto where = static_cast<size_t>(in.word());
    if (file->empty()) return;
    const size_t size = file->size();
    switch (how % 5) {
      case 0:  // one byte
        (*file)[where % size] = static_cast<char>(how);
        break;
      case 1: {  // a long, aligned, set to a value that lies near a rule's edge
        if (size < 4) break;
        char* at = file->data() + (where % (size / 4)) * 4;
        const auto old = static_cast<uint32_t>(unpackLong(at));
        auto near = [&](int32_t by) { return static_cast<int32_t>(old + static_cast<uint32_t>(by)); };
        const int32_t values[] = {-1,
                                  0,
                                  1,
                                  -2,
                                  static_cast<int32_t>(size),
                                  static_cast<int32_t>(size) - 4,
                                  static_cast<int32_t>(size) - 8,
                                  INT32_MAX,
                                  INT32_MIN,
                                  near(1),
                                  near(-1),
                                  near(4),
                                  near(-4),
                                  near(2),
                                  1 << 28,
                                  static_cast<int32_t>(where % size)};
        packLong(values[(how >> 3) % 16], at);
        break;
      }
      case 2:  // cut short
        file->resize(where % (size + 1));
        break;
      case 3: {  // two longs swapped
        if (size < 8) break;
        const size_t a = (where % (size / 4)) * 4, b = (static_cast<size_t>(how) * 4) % (size - 3);
        char t[4];
        std::memcpy(t, file->data() + a, 4);
        std::memmove(file->data() + a, file->data() + b, 4);
        std::memcpy(file->data() + b, t, 4);
        break;
      }
      case 4:  // the head moved
        *head = (how & 8) ? static_cast<int32_t>(where % (size + 8)) - 4 : -static_cast<int32_t>(where % 4) - 1;
        break;
    }
  }
}

Entries walked(BoundedFile& file, int32_t head, keyindex::ReadStatus* status) {
  Entries seen;
  *status = keyindex::walkAdjacency(file, head, [&](int32_t record, std::span<const int32_t> positions) {
    seen.emplace_back(record, std::vector<int32_t>(positions.begin(), positions.end()));
  });
  return seen;
}

// Plans one edit, checks its verdict against the reference and, on a sound
// chain, what the chain holds once the plan is written.
void checkEdit(const std::string& bytes, int32_t head, int32_t record, const std::vector<int32_t>& positions,
               bool removal) {
  BoundedFile file(bytes);
  const uint64_t size = bytes.size();
  keyedit::AdjacencyPlan plan;
  plan.end = size;
  int32_t newHead = head;
  const keyedit::Edit e = removal ? keyedit::planChainRemoval(file, size, head, record, &plan, &newHead)
                                  : keyedit::planChainEntry(file, size, head, record, positions, &plan, &newHead);
  if (e == keyedit::Edit::ioError) __builtin_trap();
  const Reference upTo = reference(bytes, head, record);
  if ((e == keyedit::Edit::ok) != upTo.sound) __builtin_trap();
  if (e != keyedit::Edit::ok) {
    if (!plan.blocks.empty() || !plan.links.empty() || newHead != head) __builtin_trap();
    return;
  }
  const Reference whole = reference(bytes, head, 0);
  if (!whole.sound) return;  // the edit read no further than the record's block
  Entries expected = whole.entries;
  auto it = expected.begin();
  while (it != expected.end() && it->first != record) ++it;
  if (removal) {
    if (it != expected.end()) expected.erase(it);
  } else if (it != expected.end()) {
    it->second = positions;
  } else {
    expected.emplace_back(record, positions);
  }
  if (!keyedit::applyAdjacencyPlan(file, size, plan)) __builtin_trap();
  const Reference after = reference(file.bytes(), newHead, 0);
  if (!after.sound || after.entries != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Input in{data + 1, size - 1};
  std::string bytes;
  int32_t head = -1;
  std::vector<int32_t> records;
  if (data[0] & 1) {
    // The input's own bytes as the file.
    head = static_cast<int32_t>(in.word()) - 8;
    bytes.assign(reinterpret_cast<const char*>(in.at), in.left);
    in.left = 0;
  } else {
    bytes = buildChain(in, &head, &records);
    if (reference(bytes, head, 0).sound != true) __builtin_trap();  // the builder makes sound chains
  }
  // The record the edits look for: one the chain held, or any.
  const uint8_t pick = in.next();
  int32_t record = 1 + pick % 40;
  if ((pick & 0x80) && !records.empty()) record = records[pick % records.size()];
  std::vector<int32_t> positions;
  for (int32_t k = 0, p = in.next() % 7; k < (data[0] >> 1) % 4; ++k) positions.push_back(p += k);
  damage(in, &bytes, &head);

  // The reader against the reference.
  BoundedFile file(bytes);
  keyindex::ReadStatus status;
  const Entries seen = walked(file, head, &status);
  const Reference ref = reference(bytes, head, 0);
  if (status == keyindex::ReadStatus::ioError) __builtin_trap();
  if ((status == keyindex::ReadStatus::ok) != ref.sound) __builtin_trap();
  if (ref.sound && seen != ref.entries) __builtin_trap();

  // Block by block, the chain reader hands out only blocks whose entries and
  // link keep the rules.
  keyindex::AdjacencyChain chain(file, bytes.size(), head);
  for (keyindex::AdjacencyBlock b; chain.next(&b);) {
    if (!keyindex::adjacencyEntriesSound(b.entries) || !keyindex::adjacencyLinkInside(bytes.size(), b.next))
      __builtin_trap();
  }
  if ((chain.status() == keyindex::ReadStatus::ok) != ref.sound) __builtin_trap();

  checkEdit(bytes, head, record, positions, false);
  checkEdit(bytes, head, record, positions, true);
  return 0;
}
