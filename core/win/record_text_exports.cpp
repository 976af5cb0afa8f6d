// The record-text codec as programs use it (the decode tree and code table
// in the session, coded blocks in movable or virtual memory), and the reading
// of one record's text from fpnt.pnt and ftext.ind.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "file_wait.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/sessione.h"
#include "tolmeris/text_codec.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// A decode tree as criptoAlbero makes it: the nodes of the built-in tree in
// one block, the root first, linked by address.
struct DecodeTree {
  static constexpr size_t kNodes = 511;
  AlberoCodifica nodes[kNodes];
};

// The trees that criptoAlbero made and freeRamo has not freed, by root. A
// decoder is handed a root; only these are trees.
class LiveTrees {
 public:
  void add(DecodeTree* tree) {
    AcquireSRWLockExclusive(&lock_);
    trees_[&tree->nodes[0]] = tree;
    ReleaseSRWLockExclusive(&lock_);
  }
  DecodeTree* remove(const AlberoCodifica* root) {
    AcquireSRWLockExclusive(&lock_);
    DecodeTree* tree = nullptr;
    auto it = trees_.find(root);
    if (it != trees_.end()) {
      tree = it->second;
      trees_.erase(it);
    }
    ReleaseSRWLockExclusive(&lock_);
    return tree;
  }
  bool contains(const AlberoCodifica* root) {
    AcquireSRWLockShared(&lock_);
    const bool found = trees_.count(root) != 0;
    ReleaseSRWLockShared(&lock_);
    return found;
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::map<const AlberoCodifica*, DecodeTree*> trees_;
};

LiveTrees& liveTrees() {
  static LiveTrees trees;
  return trees;
}

// Copies the built-in tree, breadth first so that the root comes first.
void copyTree(const TextCodec& codec, DecodeTree* out) {
  const auto& nodes = codec.tree();
  std::vector<int> order{codec.root()};
  std::vector<int> place(nodes.size(), -1);
  place[codec.root()] = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    for (int child : {nodes[order[k]].one, nodes[order[k]].zero}) {
      if (child < 0) continue;
      place[child] = static_cast<int>(order.size());
      order.push_back(child);
    }
  }
  auto at = [&](int index) { return index < 0 ? nullptr : &out->nodes[place[index]]; };
  for (size_t k = 0; k < order.size() && k < DecodeTree::kNodes; ++k) {
    const TextCodec::Node& n = nodes[order[k]];
    out->nodes[k] = AlberoCodifica{at(n.parent), at(n.one), at(n.zero), n.symbol, static_cast<int32_t>(n.weight)};
  }
}

void fillCodeTable(const TextCodec& codec, VoceCodice* table) {
  for (int v = 0; v < 256; ++v) {
    VoceCodice& e = table[v];
    std::memset(&e, 0, sizeof e);
    e.value = static_cast<uint8_t>(v);
    e.length = codec.codeLength(static_cast<uint8_t>(v));
    for (int i = 0; i < e.length && i < static_cast<int>(sizeof e.bits); ++i) {
      e.bits[i] = codec.codeBit(static_cast<uint8_t>(v), i) ? 1 : 0;
    }
  }
}

// The code table that criptoAlbero writes, for a quick comparison.
const VoceCodice* builtinCodeTable() {
  static const auto table = [] {
    std::vector<VoceCodice> t(256);
    fillCodeTable(TextCodec::builtin(), t.data());
    return t;
  }();
  return table.data();
}

// The code words of a program's code table; false when the table is no code
// (a byte value without an entry, a length outside 1-20, a bit not 0 or 1).
bool codeWordsOf(const VoceCodice* table, TextCodec::CodeWords* words) {
  if (std::memcmp(table, builtinCodeTable(), 256 * sizeof(VoceCodice)) == 0) {
    *words = TextCodec::builtin().codeWords();
    return true;
  }
  bool seen[256] = {};
  for (int k = 0; k < 256; ++k) {
    const VoceCodice& e = table[k];
    if (seen[e.value] || e.length < 1 || e.length > static_cast<int32_t>(sizeof e.bits)) return false;
    TextCodec::CodeWord w;
    w.length = static_cast<uint8_t>(e.length);
    for (int i = 0; i < e.length; ++i) {
      if (e.bits[i] > 1) return false;
      w.bits |= static_cast<uint32_t>(e.bits[i]) << i;
    }
    (*words)[e.value] = w;
    seen[e.value] = true;
  }
  return true;
}

// A decoder may be handed the root of a tree that criptoAlbero made, or no
// tree at all: every program's tree is the built-in one, so a program that
// never built it still reads the texts.
bool treeUsable(const AlberoCodifica* root) {
  return !root || liveTrees().contains(root);
}

std::string sessionFileName(const char* file, HGLOBAL session);

// Decodes into memory from `allocate`; the length, 0 when there is nothing
// or the text is damaged ("F003") or memory ran out ("G001").
template <typename Allocate, typename Release>
size_t decodeWith(HGLOBAL session, const uint8_t* coded, size_t codedLength, LONG bits, Allocate allocate,
                  Release release, void** out) {
  *out = nullptr;
  const TextCodec& codec = TextCodec::builtin();
  if (!TextCodec::bitsFit(codedLength, bits)) {
    messErrore("F003", sessionFileName(records::kTextFile, session).c_str(), session);
    return 0;
  }
  const size_t limit = codec.decodedLimit(bits);
  void* block = allocate(limit + 1);  // the text and a NUL
  if (!block) {
    messErrore("G001", "", session);
    return 0;
  }
  const auto n = codec.decodeInto({coded, codedLength}, bits, {static_cast<uint8_t*>(block), limit});
  if (!n) {
    release(block);
    messErrore("F003", sessionFileName(records::kTextFile, session).c_str(), session);
    return 0;
  }
  static_cast<uint8_t*>(block)[*n] = 0;
  if (*n == 0) {
    release(block);
    return 0;
  }
  *out = block;
  return *n;
}

// The text in a new movable block one byte longer than it (a NUL at the end).
HGLOBAL decodeToBlock(HGLOBAL session, const uint8_t* coded, size_t codedLength, LONG bits, size_t* length) {
  HGLOBAL handle = nullptr;
  void* locked = nullptr;
  auto allocate = [&](size_t size) -> void* {
    handle = win::allocBlock(size);
    locked = handle ? GlobalLock(handle) : nullptr;
    if (!locked && handle) GlobalFree(handle);
    return locked;
  };
  auto release = [&](void*) {
    GlobalUnlock(handle);
    GlobalFree(handle);
  };
  void* text = nullptr;
  *length = decodeWith(session, coded, codedLength, bits, allocate, release, &text);
  if (!text) return nullptr;
  GlobalUnlock(handle);
  // Give back what the upper bound took beyond the text.
  if (HGLOBAL smaller = GlobalReAlloc(handle, *length + 1, GMEM_MOVEABLE)) handle = smaller;
  return handle;
}

std::string sessionFileName(const char* file, HGLOBAL session) {
  HGLOBAL name = componiNomeFile(file, session);
  if (!name) return {};
  std::string path = win::blockText(name);
  GlobalFree(name);
  return path;
}

// A file of the record store, opened for reading after waiting for the
// database lock: another session's update must not be read half-done.
class StoreFile {
 public:
  ~StoreFile() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool open(HWND window, HGLOBAL session, const char* file) {
    if (testLock(window, window, session) < 1) return false;
    path_ = sessionFileName(file, session);
    if (path_.empty()) return false;
    const HFILE f = OpenFileWait(window, path_.c_str(), OF_READ, 0);
    if (f == kWaitCancelled) return false;
    if (f == HFILE_ERROR) {
      messErrore("F002", path_.c_str(), session);
      return false;
    }
    h_ = core::fromHfile(f);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h_, &size)) {
      messErrore("F003", path_.c_str(), session);
      return false;
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
  }
  HANDLE handle() const { return h_; }
  uint64_t size() const { return size_; }
  const char* path() const { return path_.c_str(); }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::string path_;
  uint64_t size_ = 0;
};

enum class Stored { text, deleted, failed };

// The stored text of record n, read into `stored`, its stored length in *length.
Stored readStored(HWND window, HGLOBAL session, LONG record, LONG* length, std::string* stored) {
  records::RecordPnt entry;
  {
    StoreFile pnt;
    if (!pnt.open(window, session, records::kPntFile)) return Stored::failed;
    const auto at = records::entryOffset(record, pnt.size());
    if (!at) {
      if (record >= 1) messErrore("F003", pnt.path(), session);  // no such record in the store
      return Stored::failed;
    }
    uint8_t bytes[records::kPntEntrySize];
    if (*at > 0xFFFFFFFFu || !core::readAt(pnt.handle(), static_cast<DWORD>(*at), bytes, sizeof bytes)) {
      messErrore("F003", pnt.path(), session);
      return Stored::failed;
    }
    entry = records::unpackPnt(bytes);
  }
  if (length) *length = entry.textLength;
  if (entry.textOffset == records::kNone) return Stored::deleted;

  StoreFile text;
  if (!text.open(window, session, records::kTextFile)) return Stored::failed;
  // An entry that names bytes outside the texts, or none at all, is damaged.
  if (!records::textInside(entry.textOffset, entry.textLength, text.size()) || entry.textLength < 1) {
    messErrore("F003", text.path(), session);
    return Stored::failed;
  }
  stored->assign(static_cast<size_t>(entry.textLength), '\0');
  if (!core::readAt(text.handle(), static_cast<DWORD>(entry.textOffset), stored->data(),
                    static_cast<DWORD>(stored->size()))) {
    messErrore("F003", text.path(), session);
    return Stored::failed;
  }
  return Stored::text;
}

uint32_t power(uint32_t base, uint32_t exponent) {
  // The product wraps as repeated 32-bit multiplication does.
  uint32_t result = 1;
  for (; exponent; exponent >>= 1, base *= base) {
    if (exponent & 1) result *= base;
  }
  return result;
}

}  // namespace

LONG WINAPI criptoAlbero(HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    Locked<SessioneDB> s(session);
    if (!s) return 0;
    const TextCodec& codec = TextCodec::builtin();
    fillCodeTable(codec, s->codeTable);
    if (s->decodeTree && liveTrees().contains(s->decodeTree)) return 1;  // built already
    auto* tree = new (std::nothrow) DecodeTree;
    if (!tree) {
      messErrore("G001", "", session);
      return 0;
    }
    copyTree(codec, tree);
    liveTrees().add(tree);
    s->decodeTree = &tree->nodes[0];
    return 1;
  });
}

void WINAPI freeRamo(AlberoCodifica* node) {
  // A tree is freed whole through its root; any other address is left alone.
  win::guardExport(nullptr, [&] { delete liveTrees().remove(node); });
}

LONG WINAPI codificaBuff(HGLOBAL session, HGLOBAL text, LONG length, const VoceCodice* codeTable, HGLOBAL* out) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (out) *out = nullptr;
    if (!out || !codeTable || length < 0 || (length > 0 && (!text || GlobalSize(text) < static_cast<SIZE_T>(length)))) {
      return 0;
    }
    TextCodec::CodeWords words;
    if (!codeWordsOf(codeTable, &words)) return 0;
    Locked<const char> plain(text);
    if (length > 0 && !plain) return 0;
    const std::string_view view(length > 0 ? plain.get() : "", static_cast<size_t>(length));
    const uint64_t bits = TextCodec::codeBits(words, view);
    if (bits > 0x7FFFFFFF) return 0;  // more bits than the coded text can count
    const size_t size = TextCodec::encodedSize(bits);
    win::GlobalBlock block(win::allocBlock(size));
    Locked<uint8_t> coded(block.get());
    if (!coded) {
      messErrore("G001", "", session);
      return 0;
    }
    TextCodec::encodeInto(words, view, bits, {coded.get(), size});
    *out = block.release();
    return static_cast<LONG>(size);
  });
}

LONG WINAPI decodeBuff(HGLOBAL session, HGLOBAL coded, LONG codedLength, AlberoCodifica* root, LONG bits,
                       HGLOBAL* out) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (out) *out = nullptr;
    if (!out || !coded || codedLength < 0 || !treeUsable(root)) return 0;
    Locked<const uint8_t> bytes(coded);
    if (!bytes) return 0;
    const size_t available = std::min<size_t>(static_cast<size_t>(codedLength), GlobalSize(coded));
    size_t length = 0;
    *out = decodeToBlock(session, bytes.get(), available, bits, &length);
    return static_cast<LONG>(length);
  });
}

LPSTR WINAPI decodeBuffPointer(HGLOBAL session, LPCSTR coded, LONG codedLength, AlberoCodifica* root, LONG bits,
                               LONG* length) {
  return win::guardExport(nullptr, session, [&]() -> LPSTR {
    if (length) *length = 0;
    if (!coded || codedLength < 0 || !treeUsable(root)) return nullptr;
    const size_t available = std::min<size_t>(static_cast<size_t>(codedLength), win::committedFrom(coded));
    void* text = nullptr;
    const size_t n = decodeWith(
        session, reinterpret_cast<const uint8_t*>(coded), available, bits, win::allocCommitted,
        [](void* p) { win::releaseCommitted(p); }, &text);
    if (length) *length = static_cast<LONG>(n);
    return static_cast<LPSTR>(text);
  });
}

HGLOBAL WINAPI getTestoDoc(HWND window, HGLOBAL session, LONG record, LONG* length) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    if (length) *length = 0;
    std::string stored;
    switch (readStored(window, session, record, length, &stored)) {
      case Stored::deleted:
        return kDeletedRecord;
      case Stored::failed:
        return nullptr;
      case Stored::text:
        break;
    }
    bool coded = false;
    AlberoCodifica* tree = nullptr;
    {
      Locked<SessioneDB> s(session);
      if (!s) return nullptr;
      coded = s->textsCoded == 1;
      tree = s->decodeTree;
    }
    HGLOBAL text = nullptr;
    size_t textLength = stored.size();
    if (coded) {
      if (!treeUsable(tree) || stored.size() < 4) {
        messErrore("F003", sessionFileName(records::kTextFile, session).c_str(), session);
        return nullptr;
      }
      text = decodeToBlock(session, reinterpret_cast<const uint8_t*>(stored.data()), stored.size(),
                           unpackLong(stored.data()), &textLength);
      if (!text) return nullptr;
    } else {
      text = win::newText(stored);
      if (!text) {
        messErrore("G001", "", session);
        return nullptr;
      }
    }
    {
      Locked<char> p(text);
      if (p) p.get()[textLength - 1] = '~';
    }
    if (length) *length = static_cast<LONG>(textLength);
    return text;
  });
}

LONG WINAPI potenza(LONG base, LONG exponent) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    if (exponent < 1) return 1;
    return static_cast<LONG>(power(static_cast<uint32_t>(base), static_cast<uint32_t>(exponent)));
  });
}
