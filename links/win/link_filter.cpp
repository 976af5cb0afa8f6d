// The links of a record for the record display (FiltroLink): one movable
// node per valid link of the record's chain, in chain order.
#include <windows.h>

#include <cstring>

#include "tethra.h"
#include "tolmeris/links.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::tethra {

namespace {

// N is deduced from the field itself, so the limit cannot drift from its size: a char[8] takes
// seven characters and the terminator.
template <size_t N>
void copyText(char (&to)[N], const std::string& from) {
  lstrcpynA(to, from.c_str(), N);
}

// The list of `links`, or 0 when out of memory (what was made is freed).
HGLOBAL makeList(const std::vector<links::Link>& links) {
  HGLOBAL first = nullptr, last = nullptr;
  for (const links::Link& l : links) {
    // Node and texts stay owned by these blocks until released, so a break at any point below
    // frees the unfinished node.
    win::GlobalBlock node(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ListaLegami)));
    win::GlobalBlock text, path;
    if (!node) break;
    // A link of the whole record has no span, hence no text and a length of 0.
    if (l.kind != links::kWholeRecord && !(text = win::GlobalBlock(win::newText(l.span)))) break;
    if (l.kind == links::kSpanToFile && !(path = win::GlobalBlock(win::newText(l.path)))) break;
    {
      win::Locked<ListaLegami> n(node.get());
      if (!n) break;
      copyText(n->fieldCode, l.code);
      n->start = l.spanOffset;
      n->length = static_cast<LONG>(l.kind == links::kWholeRecord ? 0 : l.span.size());
      // Ownership passes to the node only now that it is locked and can hold the handles.
      n->text = text.release();
      copyText(n->label, l.label);
      copyText(n->database, l.database);
      n->record = l.record;
      copyText(n->second, l.second);
      n->path = path.release();
    }
    HGLOBAL made = node.release();
    if (last) {
      win::Locked<ListaLegami> previous(last);
      // Appending at the tail keeps the order of the chain.
      previous->next = made;
    } else {
      first = made;
    }
    last = made;
  }
  // A break above leaves the list short, and counting the nodes shows it: if the second of three
  // links fails, 1 differs from 3 and the partial list is freed.
  size_t count = 0;
  for (HGLOBAL h = first; h; ++count) {
    win::Locked<ListaLegami> n(h);
    h = n ? n->next : nullptr;
  }
  if (count != links.size()) {
    liberaListaLegami(first);
    return nullptr;
  }
  return first;
}

}  // namespace

}  // namespace tolmeris::tethra

extern "C" LONG_PTR WINAPI FiltroLink(HWND owner, LONG record, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG_PTR{-1}, session, [&]() -> LONG_PTR {
    std::vector<links::Link> found;
    if (tethra::leggiLegamiRecord(owner, session, record, &found) < 0) return -1;
    // Told apart here because makeList also returns null for an empty vector, which would be
    // reported as out of memory.
    if (found.empty()) return 0;
    HGLOBAL list = tethra::makeList(found);
    if (!list) {
      messErrore("G001", "", session);
      return -1;
    }
    return reinterpret_cast<LONG_PTR>(list);
  });
}
