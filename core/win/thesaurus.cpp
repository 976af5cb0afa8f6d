// Dictionaries of dictionary fields and the thesaurus trees they translate
// codes with: loading a thesaurus file into tree Q, the translations between
// term paths and dotted codes, the fills of list boxes, and the one-time
// conversion of a file of the older format.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/dictionary_memory.h"
#include "tolmeris/field_table.h"
#include "tolmeris/file_system.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/whole_file.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// Thesauri are far smaller than this; a larger file is not one.
constexpr size_t kFileLimit = 256 << 20;

// Thesaurus files are read whole through the file wait; a short read is "F003".
constexpr win::WholeFileOptions kWholeFile{.mode = OF_READ, .limit = kFileLimit};

std::string rootText(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? win::blockText(s->databaseRoot) : std::string();
}

// A thesaurus file named alone lies in the system folder.
std::string thesaurusPath(const char* name, HGLOBAL session) {
  const std::string_view n(name);
  if (n.find('\\') != std::string_view::npos || n.find('/') != std::string_view::npos ||
      n.find(':') != std::string_view::npos)
    return std::string(n);
  return systemFileName(rootText(session), n);
}

// A term's node and text block are fixed blocks: a large thesaurus needs more
// blocks than a process's movable ones.
HGLOBAL newNode(HGLOBAL parent, int32_t level, int32_t ordinal) {
  HGLOBAL node = win::allocFixedBlock(sizeof(NodoQ));
  if (!node) return nullptr;
  HGLOBAL text = win::allocFixedBlock(kTermTextBlock);
  if (!text) {
    GlobalFree(node);
    return nullptr;
  }
  Locked<NodoQ> n(node);
  n->text = text;
  n->parent = parent;
  n->level = level;
  n->ordinal = ordinal;
  n->textOffset = -1;
  n->brotherOffset = -1;
  return node;
}

void setText(HGLOBAL node, std::string_view text) {
  Locked<NodoQ> n(node);
  if (!n) return;
  Locked<char> t(n->text);
  if (!t) return;
  const size_t length = std::min(text.size(), kTermTextBlock - 1);
  std::memcpy(t.get(), text.data(), length);
  t.get()[length] = '\0';
}

struct NodeView {
  HGLOBAL nextBrother = nullptr;
  HGLOBAL firstSon = nullptr;
  int32_t level = 0;
  int32_t ordinal = 0;
  std::string text;
};

bool view(HGLOBAL node, NodeView* out) {
  Locked<NodoQ> n(node);
  if (!n) return false;
  out->nextBrother = n->nextBrother;
  out->firstSon = n->firstSon;
  out->level = n->level;
  out->ordinal = n->ordinal;
  out->text = win::blockText(n->text);
  return true;
}

// The first node of `level` below `from` (depth-first, not past that level)
// that `matches`; with `from` at that level, `from` and its next brothers.
template <typename Match>
HGLOBAL findBelow(HGLOBAL from, int32_t level, Match matches) {
  NodeView v;
  if (!from || !view(from, &v)) return nullptr;
  if (v.level == level) {
    for (HGLOBAL n = from; n; n = v.nextBrother) {
      if (!view(n, &v)) return nullptr;
      if (matches(v)) return n;
    }
    return nullptr;
  }
  if (v.level > level) return nullptr;
  std::vector<HGLOBAL> stack;
  if (v.firstSon) stack.push_back(v.firstSon);
  while (!stack.empty()) {
    HGLOBAL n = stack.back();
    stack.pop_back();
    if (!view(n, &v)) continue;
    // The brother after the subtree; the subtree first.
    if (v.nextBrother) stack.push_back(v.nextBrother);
    if (v.level == level) {
      if (matches(v)) return n;
    } else if (v.level < level && v.firstSon) {
      stack.push_back(v.firstSon);
    }
  }
  return nullptr;
}

HGLOBAL findOrdinal(HGLOBAL from, int32_t level, int32_t ordinal) {
  return findBelow(from, level, [&](const NodeView& v) { return v.ordinal == ordinal; });
}

HGLOBAL dictionaryRoot(HGLOBAL dictionary) {
  Locked<Dizionario> d(dictionary);
  return d ? d->root : nullptr;
}

// The readable form of a dotted code: the terms of its levels joined by
// "|". False (after "S053") when a level has no term.
bool readableCode(const char* code, HGLOBAL root, std::string* out, HGLOBAL session) {
  out->clear();
  HGLOBAL at = root;
  std::string_view rest(code);
  int32_t level = 0;
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    ++level;
    at = findOrdinal(at, level, std::atoi(part.c_str()));
    NodeView v;
    if (!at || !view(at, &v)) {
      messErrore("S053", "", session);
      out->clear();
      return false;
    }
    out->append(v.text);
    if (dot != std::string_view::npos) out->push_back('|');
  }
  if (!out->empty() && out->back() == '|') out->pop_back();
  return true;
}

// Builds tree Q from the terms of a file, under a new empty root.
HGLOBAL buildTree(const std::vector<thesaurus::Term>& terms) {
  HGLOBAL root = newNode(nullptr, 0, 0);
  if (!root) return nullptr;
  std::vector<HGLOBAL> nodes(terms.size());
  std::vector<HGLOBAL> lastSon(terms.size() + 1);  // the last slot is the root's
  for (size_t i = 0; i < terms.size(); ++i) {
    const thesaurus::Term& t = terms[i];
    const size_t parentSlot = t.parent < 0 ? terms.size() : static_cast<size_t>(t.parent);
    HGLOBAL parent = t.parent < 0 ? root : nodes[parentSlot];
    HGLOBAL node = newNode(parent, t.level, t.ordinal);
    if (!node) {
      freeAlberoQ(root);
      return nullptr;
    }
    setText(node, t.text);
    {
      Locked<NodoQ> n(node);
      n->textOffset = t.textOffset;
      n->brotherOffset = t.brotherOffset;
    }
    if (HGLOBAL previous = lastSon[parentSlot]) {
      Locked<NodoQ> p(previous);
      p->nextBrother = node;
    } else {
      Locked<NodoQ> p(parent);
      p->firstSon = node;
    }
    lastSon[parentSlot] = node;
    nodes[i] = node;
  }
  return root;
}

// The bytes of a thesaurus file; false when it cannot be read (reported,
// except a cancelled wait).
bool readThesaurusFile(const std::string& path, HGLOBAL session, std::string* bytes) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    messErrore("S021", path.c_str(), session);
    return false;
  }
  win::WholeFile file = win::readWholeFile(core::processState().owner, path, session, kWholeFile);
  if (!file) return false;
  *bytes = std::move(file.bytes);
  return true;
}

std::span<const uint8_t> span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writes `bytes` as the work copy of `path` and moves it over the file in one
// step; the live file is never truncated. The work copy stays on a failure.
bool replaceFile(HWND window, const std::string& path, const std::string& bytes, HGLOBAL session) {
  std::string work = path;
  work.replace(work.size() - std::min<size_t>(3, work.size()), 3, "tmp");
  const auto files = win::makeWaitingFileSystem(window);
  FileError createError = FileError::none;
  if (replaceFileContentVia(*files, path, work, bytes, &createError)) return true;
  // Busy: the user gave up waiting for the work copy.
  if (createError == FileError::busy) return false;
  if (createError != FileError::none) {
    messErrore("F002", work.c_str(), session);
  } else {
    messErrore("F008", "", session);
  }
  return false;
}

// Converts a file of the older format, in memory and on disk; `bytes` then
// holds the new file. 1 done or nothing to do, -1 failed (reported).
LONG convertBytes(HWND window, const std::string& path, std::string* bytes, HGLOBAL session) {
  if (thesaurus::readOlderFormat(span(*bytes)).kind == thesaurus::FileKind::noTerms) return 1;
  std::optional<std::string> converted = thesaurus::convertOlderFormat(span(*bytes));
  if (!converted) {
    messErrore("F003", path.c_str(), session);
    return -1;
  }
  if (!replaceFile(window, path, *converted, session)) return -1;
  *bytes = std::move(*converted);
  return 1;
}

// The tree of a thesaurus file. With `outOfMemory`, memory that runs out
// while the tree is built is told there instead of shown ("G001").
HGLOBAL loadTree(const char* fileName, HGLOBAL session, bool* outOfMemory = nullptr) {
  const std::string path = thesaurusPath(fileName, session);
  std::string bytes;
  if (!readThesaurusFile(path, session, &bytes)) return nullptr;
  auto read = thesaurus::readThesaurus(span(bytes));
  if (read.kind == thesaurus::FileKind::olderFormat) {
    if (convertBytes(core::processState().owner, path, &bytes, session) < 1) return nullptr;
    read = thesaurus::readThesaurus(span(bytes));
  }
  if (read.kind == thesaurus::FileKind::damaged || read.kind == thesaurus::FileKind::olderFormat) {
    messErrore("F003", path.c_str(), session);
    return nullptr;
  }
  HGLOBAL root = buildTree(read.terms);
  if (!root) {
    if (outOfMemory) *outOfMemory = true;
    else messErrore("G001", "", session);
  }
  return root;
}

}  // namespace

// ---- Trees ----

HGLOBAL WINAPI insertSonQ(HGLOBAL node, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    Locked<NodoQ> p(node);
    if (!p) return nullptr;
    HGLOBAL son = newNode(node, p->level + 1, 1);
    if (!son) {
      messErrore("G001", "", session);
      return nullptr;
    }
    // A son already there follows the new one.
    Locked<NodoQ>(son)->nextBrother = p->firstSon;
    p->firstSon = son;
    return son;
  });
}

HGLOBAL WINAPI insertBrotherQ(HGLOBAL node, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    Locked<NodoQ> b(node);
    if (!b) return nullptr;
    HGLOBAL brother = newNode(b->parent, b->level, b->ordinal + 1);
    if (!brother) {
      messErrore("G001", "", session);
      return nullptr;
    }
    Locked<NodoQ>(brother)->nextBrother = b->nextBrother;
    b->nextBrother = brother;
    return brother;
  });
}

void WINAPI liberaLista(HGLOBAL node) {
  win::guardExport(nullptr, [&] {
    std::vector<HGLOBAL> stack;
    if (node) stack.push_back(node);
    while (!stack.empty()) {
      HGLOBAL n = stack.back();
      stack.pop_back();
      {
        Locked<NodoQ> q(n);
        if (q) {
          if (q->nextBrother) stack.push_back(q->nextBrother);
          if (q->firstSon) stack.push_back(q->firstSon);
          if (q->text) GlobalFree(q->text);
        }
      }
      GlobalFree(n);
    }
  });
}

void WINAPI freeAlberoQ(HGLOBAL root) {
  win::guardExport(nullptr, [&] { liberaLista(root); });
}

void WINAPI freeDizionario(HGLOBAL dictionary) {
  win::guardExport(nullptr, [&] {
    if (!dictionary) return;
    freeAlberoQ(dictionaryRoot(dictionary));
    GlobalFree(dictionary);
  });
}

HGLOBAL WINAPI esploraRamo(HGLOBAL node, LONG level, LPCSTR text) {
  return win::guardExport(nullptr, nullptr, [&]() -> HGLOBAL {
    if (!text) return nullptr;
    const std::string_view wanted(text);
    return findBelow(node, level, [&](const NodeView& v) { return v.text == wanted; });
  });
}

HGLOBAL WINAPI caricaAlberoQ(LPCSTR fileName, HGLOBAL session) {
  if (!fileName) return nullptr;
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL { return loadTree(fileName, session); });
}

LONG WINAPI convertiAlberoQ(HWND window, LPCSTR fileName, HGLOBAL session) {
  if (!fileName) return -1;
  return win::guardExport(-1, session, [&]() -> LONG {
    const std::string path = thesaurusPath(fileName, session);
    std::string bytes;
    if (!readThesaurusFile(path, session, &bytes)) return -1;
    // A current file, and one that holds no terms (new, empty or being
    // edited), are never rewritten.
    const auto read = thesaurus::readThesaurus(span(bytes));
    if (read.kind != thesaurus::FileKind::olderFormat) return 1;
    return convertBytes(window, path, &bytes, session);
  });
}

// ---- Dictionaries ----

HGLOBAL WINAPI leggiDict(LPCSTR name, HGLOBAL session) {
  if (!name) return nullptr;
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    const std::string list = systemFileName(rootText(session), "tabdict.ths");
    const win::WholeFile file = win::readWholeFile(core::processState().owner, list, session, kWholeFile);
    if (!file) return nullptr;
    const std::string& bytes = file.bytes;
    if (bytes.size() < thesaurus::kListRecordBytes) return nullptr;
    const auto entry = thesaurus::findThesaurus(span(bytes), name);
    if (!entry) {
      messErrore("E047", name, session);
      return nullptr;
    }
    win::GlobalBlock dictionary(win::allocBlock(sizeof(Dizionario)));
    if (!dictionary) {
      messErrore("G001", "", session);
      return nullptr;
    }
    HGLOBAL root = caricaAlberoQ(entry->fileName.c_str(), session);
    if (!root) return nullptr;
    Locked<Dizionario> d(dictionary.get());
    strncpy_s(d->name, name, _TRUNCATE);
    d->number = entry->number;
    d->root = root;
    return dictionary.release();
  });
}

HGLOBAL WINAPI caricaDict(HGLOBAL dictionary, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    int32_t number = 0;
    {
      Locked<Dizionario> d(dictionary);
      if (!d) return nullptr;
      if (d->root) return d->root;
      number = d->number;
    }
    char file[32];
    std::snprintf(file, sizeof file, "dict_%03d.ths", static_cast<int>(number));
    HGLOBAL root = caricaAlberoQ(file, session);
    Locked<Dizionario> d(dictionary);
    if (d) d->root = root;
    return root;
  });
}

namespace {

// Loads a dictionary's tree, telling memory that runs out from other failures.
thesaurus::TreeLoad loadDictionaryTree(HGLOBAL dictionary, HGLOBAL session) {
  int32_t number = 0;
  {
    Locked<Dizionario> d(dictionary);
    if (!d) return thesaurus::TreeLoad::failed;
    if (d->root) return thesaurus::TreeLoad::loaded;
    number = d->number;
  }
  char file[32];
  std::snprintf(file, sizeof file, "dict_%03d.ths", static_cast<int>(number));
  bool outOfMemory = false;
  HGLOBAL root = nullptr;
  try {
    root = loadTree(file, session, &outOfMemory);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (!root) return outOfMemory ? thesaurus::TreeLoad::outOfMemory : thesaurus::TreeLoad::failed;
  Locked<Dizionario> d(dictionary);
  if (!d) {
    freeAlberoQ(root);
    return thesaurus::TreeLoad::failed;
  }
  d->root = root;
  return thesaurus::TreeLoad::loaded;
}

// The dictionaries of the session's definition, in field order.
std::vector<HGLOBAL> sessionDictionaries(HGLOBAL session) {
  std::vector<HGLOBAL> out;
  Locked<SessioneDB> s(session);
  Locked<const TabellaCampi> entries(s ? s->fieldTable : nullptr);
  if (!entries) return out;
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(0, entries.get()[0].fieldCount)),
                                        GlobalSize(s->fieldTable) / sizeof(TabellaCampi));
  for (size_t i = 0; i < count; ++i) {
    if (entries.get()[i].dictionary) out.push_back(entries.get()[i].dictionary);
  }
  return out;
}

}  // namespace

LONG WINAPI cercaDizionario(HGLOBAL dictionary, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    // When memory runs short, another dictionary field's tree makes room;
    // it loads again when its field next needs it.
    std::vector<thesaurus::DictionarySlot> slots;
    for (HGLOBAL other : sessionDictionaries(session)) {
      slots.push_back({other == dictionary, [other] { return dictionaryRoot(other) != nullptr; },
                       [other] {
                         HGLOBAL root = nullptr;
                         {
                           Locked<Dizionario> d(other);
                           if (!d) return;
                           root = d->root;
                           d->root = nullptr;
                         }
                         freeAlberoQ(root);
                       }});
    }
    switch (thesaurus::loadMakingRoom([&] { return loadDictionaryTree(dictionary, session); }, slots)) {
      case thesaurus::TreeLoad::loaded: return 1;
      case thesaurus::TreeLoad::outOfMemory:
        // Nothing left to free: the program is asked to end.
        messErrore("G001", "", session);
        PostQuitMessage(0);
        return 0;
      case thesaurus::TreeLoad::failed: break;
    }
    return 0;
  });
}

// ---- Translations ----

LONG WINAPI traduciLivelli(LPCSTR texts, LPSTR code, HGLOBAL dictionary, HGLOBAL session) {
  if (!texts || !code) return 0;
  code[0] = '\0';
  if (texts[0] == '\0') return 1;
  return win::guardExport(0, session, [&]() -> LONG {
    HGLOBAL at = dictionaryRoot(dictionary);
    std::string out;
    std::string_view rest(texts);
    int32_t level = 0;
    for (;;) {
      const size_t bar = rest.find('|');
      const std::string part(rest.substr(0, bar));
      at = esploraRamo(at, ++level, part.c_str());
      NodeView v;
      if (!at || !view(at, &v)) return 0;
      char number[16];
      std::snprintf(number, sizeof number, "%04d.", static_cast<int>(v.ordinal));
      out += number;
      if (bar == std::string_view::npos) break;
      rest = rest.substr(bar + 1);
    }
    if (out.size() >= kTranslationCapacity) return 0;
    std::memcpy(code, out.c_str(), out.size() + 1);
    return 1;
  });
}

LONG WINAPI convertiLivelli(LPCSTR code, LPSTR text, HGLOBAL dictionary, HGLOBAL session) {
  if (!code || !text) return 0;
  text[0] = '\0';
  return win::guardExport(0, session, [&]() -> LONG {
    std::string out;
    if (!readableCode(code, dictionaryRoot(dictionary), &out, session)) return 0;
    if (out.size() >= kTranslationCapacity) {
      messErrore("S053", "", session);
      return 0;
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
    return 1;
  });
}

LONG WINAPI livelliInChiaro(LPCSTR code, HGLOBAL* text, HGLOBAL dictionary, HGLOBAL session) {
  if (!code || !text) return 0;
  return win::guardExport(0, session, [&]() -> LONG {
    std::string out;
    const bool found = readableCode(code, dictionaryRoot(dictionary), &out, session);
    if (!found) out.clear();
    // The caller's block is replaced by one that holds the whole text.
    HGLOBAL block = *text ? GlobalReAlloc(*text, out.size() + 1, GMEM_MOVEABLE) : win::allocBlock(out.size() + 1);
    if (!block) {
      messErrore("G001", "", session);
      if (*text && GlobalSize(*text) > 0) {
        Locked<char> t(*text);
        if (t) t.get()[0] = '\0';
      }
      return 0;
    }
    *text = block;
    Locked<char> t(block);
    if (!t) return 0;
    std::memcpy(t.get(), out.c_str(), out.size() + 1);
    return found ? 1 : 0;
  });
}

// ---- List boxes ----

void WINAPI estraiLivelloQ(HGLOBAL node, LONG level, HWND listBox) {
  win::guardExport(nullptr, [&] {
    // Every node of the level below `node`, each text once.
    std::vector<HGLOBAL> stack;
    NodeView v;
    if (!node || !view(node, &v)) return;
    if (v.level == level) {
      stack.push_back(node);
    } else if (v.firstSon) {
      stack.push_back(v.firstSon);
    }
    while (!stack.empty()) {
      HGLOBAL n = stack.back();
      stack.pop_back();
      if (!view(n, &v)) continue;
      if (v.nextBrother && n != node) stack.push_back(v.nextBrother);
      if (v.level == level) {
        if (SendMessageA(listBox, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(v.text.c_str())) == LB_ERR)
          SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.text.c_str()));
      } else if (v.level < level && v.firstSon) {
        stack.push_back(v.firstSon);
      }
    }
  });
}

void WINAPI estraiFigliQ(HGLOBAL node, HWND listBox) {
  win::guardExport(nullptr, [&] {
    NodeView v;
    if (!node || !view(node, &v)) return;
    for (HGLOBAL n = v.firstSon; n; n = v.nextBrother) {
      if (!view(n, &v)) return;
      SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(v.text.c_str()));
    }
  });
}
