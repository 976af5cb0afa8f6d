// A record read from the text store and composed into its display list.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db_link.h"
#include "gardel.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/campi_query.h"
#include "tolmeris/citation.h"
#include "tolmeris/field_table.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/links.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::display {

namespace {

using win::GlobalBlock;
using win::Locked;

// Turns a record's pointer entry into the list of lines that a record window shows, and follows a
// link clicked in those lines. leggiTestoRecord reads the stored bytes, decodes them when the
// session marks its texts as coded, sets the title and passes the text to componiTestoRecord,
// which gathers layout, fields, links and permissions before it calls the overload that builds the
// lines. seguiLinkCliccato works from such a list later, so it has to count a field's value lines
// as the marking did. Session values are copied out under short locks, and the query and link
// blocks received are released here.
constexpr char kGardelFile[] = "gardel.dll";
// The resource sets' string "record " that titles a record window without a title field.
constexpr UINT kRecordWord = 13;

}  // namespace

// An empty string means that no name could be composed. openShared accepts it and returns null
// without a message, so callers may pass the result straight on.
std::string databaseFile(HGLOBAL session, const char* file) {
  GlobalBlock name(componiNomeFile(file, session));
  return name ? win::blockText(name.get()) : std::string();
}

// Null has three causes: an empty name, which is silent; a wait the user cancelled, also silent
// but told through *cancelled; and a failed open, already reported as F002. Callers therefore add
// no message of their own for a null file.
std::unique_ptr<File> openShared(HWND owner, HGLOBAL session, const std::string& name, bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (name.empty()) return nullptr;
  const HFILE f = OpenFileWait(owner, name.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (f == kWaitCancelled) {
    if (cancelled) *cancelled = true;
    return nullptr;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", name.c_str(), session);
    return nullptr;
  }
  // OpenFileWait gives an HFILE, a plain int, which is widened through INT_PTR to become a HANDLE
  // of full pointer size. The returned File takes the handle over.
  return win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
}

namespace {

// The query's field list from cordin's block, which is freed.
ListaCampiQuery takeQueryFields(HGLOBAL block) {
  ListaCampiQuery list;
  auto names = [](HGLOBAL h, int32_t count, std::vector<std::string>* out) {
    if (!h) return;
    // The count stored in the block is not relied on alone: the names read are also limited by
    // what the block can hold. A count of 10 over a block with room for 4 names gives 4, and a
    // negative count becomes 0 before the cast, which would otherwise make it huge.
    const size_t fit = GlobalSize(h) / kCampoQueryNameSize;
    Locked<const char> p(h);
    for (size_t i = 0; p && i < std::min(fit, static_cast<size_t>(std::max(count, 0))); ++i) {
      const char* n = p.get() + i * kCampoQueryNameSize;
      // A name that fills its whole slot has no terminating zero, so strnlen stops at the slot's
      // end.
      out->emplace_back(n, strnlen(n, kCampoQueryNameSize));
    }
  };
  CampiQuery q{};
  {
    Locked<CampiQuery> p(block);
    // A block too small for a CampiQuery leaves q all zero, which gives empty lists and no inner
    // blocks to free.
    if (p && GlobalSize(block) >= sizeof q) q = *p.get();
  }
  names(q.firstNames, q.firstCount, &list.first);
  names(q.secondNames, q.secondCount, &list.second);
  // The two name blocks hang from the outer block, so their handles are copied into q first. They
  // are freed only after `names` has copied the texts and dropped its locks.
  if (q.firstNames) GlobalFree(q.firstNames);
  if (q.secondNames) GlobalFree(q.secondNames);
  GlobalFree(block);
  return list;
}

}  // namespace

// The table's handle is taken under the session lock, and the table is read after that lock is
// gone. A session that cannot be locked and one without a table both give an empty list.
std::vector<Campo> campiSessione(HGLOBAL session) {
  std::vector<Campo> out;
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(session);
    if (!s) return out;
    table = s.get()->fieldTable;
  }
  if (!table) return out;
  for (const TabellaCampi& e : win::FieldTableView(table)) {
    out.push_back({win::entryText(e.code), win::entryText(e.name), e.type, e.length, e.number});
  }
  return out;
}

std::optional<layout::LayoutEntry> layoutSessione(HGLOBAL session) {
  HGLOBAL block = nullptr;
  {
    Locked<SessioneDB> s(session);
    if (!s) return std::nullopt;
    block = s.get()->layout;
  }
  return layoutDaBlocco(block);
}

// Every step that fails ends in nullopt. `dc` has to stay valid for the whole call, because the
// measurer works on it while the lines are composed.
std::optional<ListaRighe> componiTestoRecord(HGLOBAL session, HWND frame, HDC dc, std::string_view text, LONG record,
                                             const OpzioniComposizione& opzioni) {
  return win::guardExport(std::nullopt, session, [&]() -> std::optional<ListaRighe> {
    const auto stored = layoutSessione(session);
    if (!stored) return std::nullopt;
    // The record is drawn in the character set of the database's texts, not
    // in the one of the program's language.
    const auto layout = std::optional(layoutInCharSet(*stored, win::databaseCharSet(session)));
    const std::vector<Campo> fields = campiSessione(session);

    std::optional<ListaCampiQuery> queryFields;
    if (opzioni.conQuery) {
      const auto block = win::callByName<PFN_GetCampiQuery>(session, kCordinFile, "GetCampiQuery", session, frame);
      if (!block || *block < 1) return std::nullopt;
      // takeQueryFields frees the block, so *block must not be used after this line.
      queryFields = takeQueryFields(reinterpret_cast<HGLOBAL>(*block));
    }

    // The linked stretches of the record by field; the list is released here.
    struct Stretch {
      std::string code;
      int32_t start, length;
    };
    std::vector<Stretch> stretches;
    auto ask = [&] { return win::callByName<PFN_FiltroLink>(session, kTethraFile, "FiltroLink", frame, record, session); };
    // Starts as a successful answer of 0, which means no links. With senzaLegami set, FiltroLink
    // is not called and the code below runs on as for a record without links; an empty answer or
    // -1 ends the composition.
    decltype(ask()) links{std::in_place, 0};
    if (!opzioni.senzaLegami) links = ask();
    if (!links || *links == -1) return std::nullopt;
    if (*links != 0) {
      HGLOBAL node = reinterpret_cast<HGLOBAL>(*links);
      // The count bounds the walk, so a chain that loops back on itself still ends. Leaving early
      // does no harm to the release below, which starts again from the head of the list.
      for (int guard = 0; node && guard < 1000000; ++guard) {
        Locked<const ListaLegami> n(node);
        if (!n || GlobalSize(node) < sizeof(ListaLegami)) break;
        if (n->fieldCode[0]) stretches.push_back({win::entryText(n->fieldCode), n->start, n->length});
        node = n->next;
      }
      liberaListaLegami(reinterpret_cast<HGLOBAL>(*links));
    }

    // The library object stays in scope until the composition returns, since mayShow points into
    // the library and is called for fields along the way.
    win::LoadedLibrary gardel(kGardelFile, session);
    auto mayShow = gardel ? gardel.get<PFN_filtroCampiPermission>("filtroCampiPermission") : nullptr;
    if (!mayShow) return std::nullopt;

    GdiMeasurer measurer(dc);
    std::optional<std::string> dbLinks;  // dblink.inf, read when a dblink field first needs it
    Sources s;
    // Sources holds pointers to locals of this lambda, so it can be used only while they live; the
    // composing call at the end is inside that scope.
    s.fields = &fields;
    s.measurer = &measurer;
    s.width = larghezzaTestoPixel(dc, *layout);
    s.queryFields = queryFields ? &*queryFields : nullptr;
    s.mayShow = [&](const Campo& f) { return mayShow(frame, f.name.c_str(), session) == 1; };
    // Answers 1 with *database filled, 0 when the list names no database for the field, and -1
    // when the list cannot be read. The bytes are kept in dbLinks after the first successful read,
    // even if the file is empty; a failed read is tried again at the next such field.
    s.linkedDatabase = [&](const Campo& f, std::string* database) {
      if (!dbLinks) {
        const std::string name = databaseFile(session, kDbLinkFile);
        if (name.empty()) return -1;
        // A list of linked databases past 1 MiB is damaged: nothing is read of it.
        win::WholeFileOptions options;
        options.limit = 1u << 20;
        win::WholeFile file = win::readWholeFile(frame, name, session, options);
        if (!file) return -1;
        dbLinks = std::move(file.bytes);
      }
      const auto found = linkedDatabaseOf(*dbLinks, f.name);
      if (!found) return 0;
      *database = *found;
      return 1;
    };
    s.passiveRelations = [&](const Campo& f, std::string_view key) -> std::optional<std::vector<std::string>> {
      char name[32];
      // The index file is chosen by the field's number: field 12 looks in find12.ind. The longest
      // int still fits the 32 bytes.
      std::snprintf(name, sizeof name, "find%d.ind", static_cast<int>(f.number));
      bool cancelled = false;
      const std::string path = databaseFile(session, name);
      auto file = openShared(frame, session, path, &cancelled);
      // A cancelled wait counts as a field without relations, so the record is still composed. A
      // file that failed to open gives nullopt instead.
      if (!file) return cancelled ? std::optional<std::vector<std::string>>(std::vector<std::string>{}) : std::nullopt;
      auto found = citation::cercaRelazioniPassive(*file, key);
      if (!found) messErrore("F002", path.c_str(), session);
      return found;
    };
    // The caller's marks (query-term hits), then the linked stretches of the
    // field on its value lines.
    s.markField = [&](ListaRighe& list, size_t first, size_t last, const Campo& field) {
      if (opzioni.marca && !opzioni.marca(list, first, last, field)) return false;
      std::vector<size_t> lines, lengths;
      for (size_t i = first; i <= last && i < list.size(); ++i) {
        if (list[i].fieldCode != field.code) continue;
        lines.push_back(i);
        lengths.push_back(list[i].text.size());
      }
      bool marked = false;
      for (const Stretch& stretch : stretches) {
        if (stretch.code != field.code) continue;
        for (const links::StretchPiece& p : links::stretchPieces(lengths, stretch.start, stretch.length)) {
          list[lines[p.line]].links.push_back({p.start, p.length});
          marked = true;
        }
      }
      if (marked) {
        for (size_t i : lines) {
          auto& spans = list[i].links;
          // unique compares neighbours only, so the spans are sorted first. Spans starting at 5, 0
          // and 5 with lengths 3, 2 and 3 end as one at 0 and one at 5. One span is enough for
          // several links, as a click looks up all links over it.
          std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
          spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
        }
      }
      return true;
    };
    s.report = [&](const char* code, const std::string& insert) { messErrore(code, insert.c_str(), session); };
    return display::componiTestoRecord(text, *layout, s);
  });
}

// Returns 1 when there is nothing to follow and 0 when the links cannot be had or ViewLink gives
// no answer; otherwise the result is ViewLink's own.
LONG seguiLinkCliccato(HGLOBAL session, HWND frame, LONG record, const ListaRighe& list, const TrattoInPunto& clicked) {
  return win::guardExport(LONG{0}, session, [&]() -> LONG {
    if (clicked.node >= list.size() || clicked.span >= list[clicked.node].links.size()) return 1;
    const RigaVisualizzazione& node = list[clicked.node];
    const Span span = node.links[clicked.span];
    // The value lines of the clicked node's field, as the marking counted them.
    size_t first = clicked.node, last = clicked.node;
    while (first > 0 && list[first - 1].fieldCode == node.fieldCode) --first;
    while (last + 1 < list.size() && list[last + 1].fieldCode == node.fieldCode) ++last;
    std::vector<size_t> lengths;
    for (size_t i = first; i <= last; ++i) lengths.push_back(list[i].text.size());

    const auto links = win::callByName<PFN_FiltroLink>(session, kTethraFile, "FiltroLink", frame, record, session);
    if (!links || *links == -1) return 0;
    if (*links == 0) return 1;
    // The links over the clicked stretch, each as a stretch of the line.
    std::vector<TrattoLegame> spans;
    HGLOBAL list0 = reinterpret_cast<HGLOBAL>(*links);
    for (HGLOBAL h = list0; h;) {
      Locked<const ListaLegami> n(h);
      if (!n) break;
      if (win::entryText(n->fieldCode) == node.fieldCode) {
        for (const links::StretchPiece& p : links::stretchPieces(lengths, n->start, n->length)) {
          // Both ranges exclude their end. For a clicked span from 10 to 15, a piece from 4 to 10
          // is passed over and one from 14 to 20 is taken.
          if (first + p.line != clicked.node || p.start + p.length <= span.start || p.start >= span.start + span.length)
            continue;
          TrattoLegame t{};
          t.start = span.start;
          t.length = span.length;
          lstrcpynA(t.label, n->label, sizeof t.label);
          lstrcpynA(t.database, n->database, sizeof t.database);
          t.record = n->record;
          lstrcpynA(t.second, n->second, sizeof t.second);
          // The path is copied into a block of its own, because the link list is released before
          // ViewLink runs. The copies are freed after that call.
          t.path = n->path ? win::newText(win::blockText(n->path)) : nullptr;
          spans.push_back(t);
          // One overlapping piece is enough: a link enters the chain once, however many pieces it
          // has.
          break;
        }
      }
      h = n->next;
    }
    liberaListaLegami(list0);
    if (spans.empty()) return 1;
    // The chain is tied only when the vector is complete, since a growing vector moves its
    // elements and would leave earlier `next` pointers dangling. The last `next` stays null from
    // the initialisation.
    for (size_t i = 0; i + 1 < spans.size(); ++i) spans[i].next = &spans[i + 1];

    int32_t code = 0;
    std::string name;
    {
      // Code and name are noted before ViewLink runs, so that the session can be put back on this
      // database afterwards.
      Locked<SessioneDB> s(session);
      if (s) code = s->databaseCode, name = s->databaseName;
    }
    const auto viewed = win::callByName<PFN_ViewLink>(session, kTethraFile, "ViewLink", frame, spans.data(), session);
    for (TrattoLegame& t : spans) {
      if (t.path) GlobalFree(t.path);
    }
    // Following a link may leave the session on the target's database.
    bool moved = false;
    {
      Locked<SessioneDB> s(session);
      if (s && s->databaseCode != code) {
        s->databaseCode = code;
        lstrcpynA(s->databaseName, name.c_str(), sizeof s->databaseName);
        moved = true;
      }
    }
    // Called once the lock is released, and only if the database had changed, so that the
    // session's information is read again for the restored one.
    if (moved) leggiInfo(frame, session);
    return viewed ? *viewed : 0;
  });
}

std::optional<TestoRecord> leggiTestoRecord(HGLOBAL session, HWND frame, HWND window, LONG textOffset, LONG textLength,
                                            LONG record, const OpzioniComposizione& opzioni) {
  return win::guardExport(std::nullopt, session, [&]() -> std::optional<TestoRecord> {
    // The offset and length come from the record's fpnt.pnt entry: one that
    // names no text is damaged.
    if (textOffset < 0 || textLength < 1) {
      const std::string pointers = databaseFile(session, "fpnt.pnt");
      if (!pointers.empty()) messErrore("F003", pointers.c_str(), session);
      return std::nullopt;
    }
    const std::string name = databaseFile(session, "ftext.ind");
    if (name.empty()) return std::nullopt;
    // The lock test comes before the store is opened; a result below 1 ends the read.
    if (testLock(window ? window : frame, frame, session) < 1) return std::nullopt;
    std::string text;
    {
      auto file = openShared(frame, session, name);
      if (!file) return std::nullopt;
      // A pointer entry that names bytes past the end of the store is damaged:
      // nothing is allocated or read for it.
      uint64_t size = 0;
      // The sum is made in 64 bits, where two LONG values cannot overflow. Offset 900 with length
      // 200 in a store of 1000 bytes gives 1100 and is refused.
      if (!file->size(&size) || static_cast<uint64_t>(textOffset) + static_cast<uint64_t>(textLength) > size) {
        messErrore("F002", name.c_str(), session);
        return std::nullopt;
      }
      text.resize(static_cast<size_t>(textLength));
      if (!file->readExact(static_cast<uint64_t>(textOffset), text.data(), text.size())) {
        messErrore("F002", name.c_str(), session);
        return std::nullopt;
      }
    }
    bool coded = false;
    AlberoCodifica* tree = nullptr;
    HINSTANCE resources = nullptr;
    {
      Locked<SessioneDB> s(session);
      if (!s) return std::nullopt;
      coded = s.get()->textsCoded == 1;
      tree = s.get()->decodeTree;
      resources = s.get()->resourceLibrary;
    }
    if (coded) {
      // A coded text starts with its count of bits; without them, or with
      // none, it is damaged. decodeBuff reports its own failures.
      if (text.size() < 4 || unpackLong(text.data()) < 1) {
        messErrore("F003", name.c_str(), session);
        return std::nullopt;
      }
      GlobalBlock stored(win::newText(text));
      if (!stored) {
        messErrore("G001", "", session);
        return std::nullopt;
      }
      HGLOBAL plain = nullptr;
      const LONG length =
          decodeBuff(session, stored.get(), textLength, tree, static_cast<LONG>(unpackLong(text.data())), &plain);
      // Ownership is taken before the result is tested, so a block handed back along with a
      // failing length is freed too. The lock below is declared later and therefore ends before
      // the block is freed.
      GlobalBlock owned(plain);
      if (length < 1 || !plain) return std::nullopt;
      Locked<const char> p(plain);
      text.assign(p.get(), static_cast<size_t>(length));
    }
    // Overwrites the last byte and leaves the length as it was. back() needs a text that is not
    // empty, which both paths assure: textLength is at least 1, and so is a decoded length.
    text.back() = '~';

    TestoRecord out;
    const auto layout = layoutSessione(session);
    const auto title = layout ? titoloRecord(text, *layout, campiSessione(session)) : std::nullopt;
    if (title) {
      out.titolo = *title;
    } else {
      char word[64] = {};
      const bool loaded = resources && LoadStringA(resources, kRecordWord, word, sizeof word) > 0;
      // The number follows the word directly, so the blank between them belongs to the word:
      // record 12 becomes "record 12" when the resource string does not load.
      out.titolo = (loaded ? word : "record ") + std::to_string(record);
    }
    if (window) SetWindowTextA(window, out.titolo.c_str());

    HDC dc = GetDC(window ? window : frame);
    auto list = componiTestoRecord(session, frame, dc, text, record, opzioni);
    // Released before the result is tested, so a failed composition gives the context back as
    // well. The window has to be the one it was taken from.
    ReleaseDC(window ? window : frame, dc);
    if (!list) return std::nullopt;
    out.righe = std::move(*list);
    return out;
  });
}

}  // namespace tolmeris::display
