// The standard query dialog "Query1Box": the typed boolean query over the
// fields of the open database, checked, turned into an expression tree and
// run through the query engine; and the commands that open the query front
// ends.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "gardel.h"
#include "query_parse.h"
#include "tolmeris/expression_tree.h"
#include "tolmeris/field_table.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

RaffinaRicerca raffinaRicerca = 0;
CercaInFinestra cercaInFinestra = 0;
FinestraUsata finestraUsata = 0;

namespace {

// The longest query text the dialog runs.
constexpr size_t kQueryTextLimit = 1025;

// The expression tree of the query being run: every node block, the root
// among them. One query at a time.
std::vector<HGLOBAL> treeNodes;

// Field types that the standard query does not list, for fields and for
// sub-fields.
bool unlistedField(int32_t type) {
  for (int32_t t : {3, 5, 10, 12, 13, 15, 16, 17, 22, 24, 30})
    if (type == t) return true;
  return false;
}
bool unlistedSubField(int32_t type) {
  for (int32_t t : {5, 10, 15, 17, 22, 24, 30})
    if (type == t) return true;
  return false;
}

void addLine(HWND list, const std::string& code, const std::string& name, LONG* added) {
  const std::string line = "(" + code + ") " + name;
  if (SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())) >= 0) ++*added;
}

// The field code of a list line "(CODE) name".
std::string codeOfLine(HWND list, LRESULT item) {
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, item, 0);
  if (length <= 0) return {};
  std::string line(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(line.data()));
  line.resize(std::strlen(line.c_str()));
  const size_t open = line.find('(');
  const size_t close = line.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

std::string windowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Shows a finding of a check through the message service.
LONG report(const QueryFinding& f) {
  if (f.twoInserts)
    messErrore2(f.code.c_str(), f.insert.c_str(), f.insert2.c_str(), program.session);
  else
    messErrore(f.code.c_str(), f.insert.c_str(), program.session);
  return f.error;
}

// The query as typed stays in the dialog, the caret at `at` (the end of the
// text when the finding has no place).
void caretAt(HWND dialog, size_t at) {
  HWND edit = GetDlgItem(dialog, IDC_QUERY_TEXT);
  const auto length = static_cast<size_t>(GetWindowTextLengthA(edit));
  const auto where = static_cast<WPARAM>(std::min(at, length));
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, where, static_cast<LPARAM>(where));
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

void refuse(HWND dialog, const QueryFinding& f) {
  report(f);
  caretAt(dialog, f.at);
}

// The codes that a term may name: every field and sub-field of the database.
std::vector<std::string> sessionCodes() {
  std::vector<std::string> codes;
  for (const QueryField& f : sessionQueryFields()) codes.push_back(f.code);
  return codes;
}

// What a query of the standard dialog found: the engine's value, whether
// the engine ran at all (no search runs without a mode, an engine or a log),
// and whether the engine failed or was given up (it showed why).
struct QueryRun {
  LONG found = 0;
  bool ran = false;
  bool failed = false;
};
QueryRun runQuery(const char* typed, HGLOBAL root);

// The text of the last query that the dialog ran and that found records,
// for the result dialog's way back; empty when the result shown came from
// another front end.
std::string shownQuery;

void okPressed(HWND dialog) {
  int32_t nextRecord = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (s) nextRecord = s->nextRecord;
  }
  if (nextRecord == 0) {
    messErrore("Q031", "", program.session);
    EndDialog(dialog, 0);
    return;
  }
  const std::string typed = windowText(GetDlgItem(dialog, IDC_QUERY_TEXT));
  const std::vector<std::string> codes = sessionCodes();
  if (const QueryFinding f = diagnoseQuery(typed, &codes); f.error) return refuse(dialog, f);
  std::vector<size_t> origin;
  const std::string translated = translateOperators(typed, &origin);
  if (translated.size() < 3) return refuse(dialog, placedInTyped(QueryFinding{1, "Q086", "", "", false}, origin));
  if (translated.size() >= kQueryTextLimit) return refuse(dialog, QueryFinding{1, "S003", "", "", false});
  for (auto check : {checkQuerySyntax, checkQueryOperands}) {
    if (const QueryFinding f = check(translated); f.error) return refuse(dialog, placedInTyped(f, origin));
  }
  liberaAlberoQuery();
  HGLOBAL root = costruisciAlberoQuery(translated.c_str(), dialog);
  // Without a tree (its message shown) nothing is searched.
  if (!root) {
    EndDialog(dialog, 0);
    return;
  }
  const SearchMode mode = searchMode();
  const QueryRun run = runQuery(typed.c_str(), root);
  liberaAlberoQuery();
  if (run.found != 0) {
    shownQuery = typed;
    EndDialog(dialog, 1);
    PostMessageA(program.frame, MSG_RISULTATO_QUERY, static_cast<WPARAM>(raffinaRicerca), 0);
    return;
  }
  // Nothing found, or a search that failed and said why: the sessions are as
  // they were, the query stays to be corrected. A refinement keeps its mode
  // for the next try.
  if (run.ran && !run.failed) messErrore(mode == SearchMode::refine ? "Q055" : "Q054", "", program.session);
  caretAt(dialog, typed.size());
}

void fieldDoubleClicked(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_QUERY_FIELDS);
  const LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return;
  const std::string code = codeOfLine(list, item);
  if (code.empty()) return;
  if (!inserisciTestoQuery(dialog, (code + "=").c_str())) {
    MessageBeep(0);
    EndDialog(dialog, 0);
  }
}

// The key list of the chosen field; the picked key goes in quoted, its quotes doubled.
void keyListPressed(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_QUERY_FIELDS);
  const LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return;
  const std::string code = codeOfLine(list, item);
  HGLOBAL codeBlock = code.empty() ? nullptr : win::newText(code);
  if (!codeBlock) return;
  const auto key = reinterpret_cast<HGLOBAL>(DialogBoxParamA(program.resources, "GetListaChiavi", dialog,
                                                             GetListaChiaviProc, reinterpret_cast<LPARAM>(codeBlock)));
  GlobalFree(codeBlock);
  if (!key) return;
  HGLOBAL quoted = quotaChiave(key);
  GlobalFree(key);
  if (!quoted) return;
  inserisciTestoQuery(dialog, win::blockText(quoted).c_str());
  GlobalFree(quoted);
}

}  // namespace

SearchMode searchMode() {
  if (cercaInFinestra == 0) return raffinaRicerca > 0 ? SearchMode::refine : SearchMode::newSearch;
  if (cercaInFinestra == 1 && raffinaRicerca == 0) return SearchMode::withinWindow;
  return SearchMode::none;
}

bool takeActiveWindowSet(std::vector<uint8_t>* set) {
  finestraUsata = 1;
  size_t size = 0;
  const uint8_t* window = insiemeFinestraAttiva(&size);
  if (!window) return false;
  set->assign(window, window + size);
  return true;
}

std::vector<QueryField> sessionQueryFields() {
  std::vector<QueryField> out;
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(program.session);
    if (s) table = s->fieldTable;
  }
  for (const TabellaCampi& f : win::FieldTableView(table)) {
    out.push_back({win::entryText(f.code), win::entryText(f.name), f.type, false});
    if (f.type != 21 || !f.subFields) continue;
    const win::SubFieldTableView sub(f.subFields);
    for (size_t m = 0; m < sub.named(); ++m) {
      out.push_back({win::entryText(sub[m].code), win::entryText(sub[m].name), sub[m].type, true});
    }
  }
  return out;
}

LONG riempiListaCampiQuery(HWND list) {
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  LONG added = 0;
  win::LoadedLibrary gardel(kGardelFile, program.session);
  auto visible = gardel ? gardel.get<PFN_filtroCampiPermission>("filtroCampiPermission") : nullptr;
  if (!visible) return 0;
  // The fields are read first: the permissions library locks the session itself.
  const std::vector<QueryField> fields = sessionQueryFields();
  bool listing = false;  // the sub-fields of a structure field being listed
  for (const QueryField& f : fields) {
    if (f.subField) {
      if (listing && !unlistedSubField(f.type)) addLine(list, f.code, f.name, &added);
      continue;
    }
    listing = false;
    if (unlistedField(f.type) || visible(list, f.name.c_str(), program.session) != 1) continue;
    if (f.type == 21)
      listing = true;
    else
      addLine(list, f.code, f.name, &added);
  }
  return added;
}

LONG controllaSintassiQuery(const char* translated, HWND) {
  const QueryFinding f = checkQuerySyntax(translated ? translated : "");
  return f.error ? report(f) : 0;
}

LONG controllaOperandiQuery(const char* translated, HWND) {
  const QueryFinding f = checkQueryOperands(translated ? translated : "");
  return f.error ? report(f) : 0;
}

HGLOBAL costruisciAlberoQuery(const char* translated, HWND) {
  const QueryTree tree = buildQueryTree(translated ? translated : "");
  if (tree.root < 0) return nullptr;
  std::vector<HGLOBAL> blocks(tree.nodes.size(), nullptr);
  auto fail = [&]() -> HGLOBAL {
    for (HGLOBAL h : blocks) {
      if (!h) continue;
      {
        Locked<NodoEspressione> n(h);
        if (n && n->text) GlobalFree(n->text);
      }
      GlobalFree(h);
    }
    messErrore("G001", "", program.session);
    return nullptr;
  };
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    blocks[i] = win::allocBlock(sizeof(NodoEspressione));
    if (!blocks[i]) return fail();
    HGLOBAL text = win::newText(tree.nodes[i].text);
    if (!text) return fail();
    Locked<NodoEspressione> n(blocks[i]);
    n->text = text;
  }
  auto handle = [&](int index) { return index < 0 ? nullptr : blocks[static_cast<size_t>(index)]; };
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const QueryTreeNode& node = tree.nodes[i];
    Locked<NodoEspressione> n(blocks[i]);
    n->right = handle(node.right);
    n->left = handle(node.left);
    n->parent = handle(node.parent);
    n->negation = node.negated ? 1 : 0;
  }
  treeNodes = blocks;
  return blocks[static_cast<size_t>(tree.root)];
}

void liberaAlberoQuery() {
  for (HGLOBAL h : treeNodes) {
    {
      Locked<NodoEspressione> n(h);
      if (n && n->text) GlobalFree(n->text);
    }
    GlobalFree(h);
  }
  treeNodes.clear();
}

LONG eseguiQueryBool(const char* typed, HGLOBAL root) {
  return runQuery(typed, root).found;
}

namespace {

QueryRun runQuery(const char* typed, HGLOBAL root) {
  HGLOBAL session = program.session;
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  struct ArrowAtEnd {
    ~ArrowAtEnd() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
  } arrow;
  QueryRun run;
  const SearchMode mode = searchMode();
  if (mode == SearchMode::none) return run;
  const bool refine = mode == SearchMode::refine;

  win::LoadedLibrary helvar("helvar.dll", session);
  auto searchBool_ = helvar ? helvar.get<PFN_searchBool>("searchBool") : nullptr;
  if (!searchBool_) return run;

  std::vector<uint8_t> window;
  if (refine) raffinaRicerca = 1;
  if (mode == SearchMode::withinWindow && !takeActiveWindowSet(&window)) return run;
  // A new log replaces the one there: it comes back when nothing is found,
  // and after a search that failed, also when it was a refinement.
  const SavedQueryLog log = salvaLogQuery();
  if (!scriviLogQueryBool(typed, refine ? 1 : 0)) return run;

  std::vector<uint8_t> kept;
  size_t size = 0;
  {
    Locked<SessioneDB> s(session);
    if (!s || !s->currentResult || !s->previousResult) return run;
    size = results::bitmapSize(s->nextRecord);
    kept.assign(s->currentResult, s->currentResult + size);
  }
  run.ran = true;
  run.found = searchBool_(root, session, program.frame, 0);
  run.failed = searchFailed(helvar.module());
  bool any = run.found != 0 && !run.failed;
  {
    Locked<SessioneDB> s(session);
    if (!s || !s->currentResult) return run;
    if (any && mode == SearchMode::newSearch) std::memset(s->previousResult, 0, size);
    if (any && refine) {
      for (size_t i = 0; i < size; ++i) s->currentResult[i] &= s->previousResult[i];
    }
    if (any && mode == SearchMode::withinWindow) {
      for (size_t i = 0; i < size; ++i) s->currentResult[i] &= i < window.size() ? window[i] : 0;
    }
    // Combined with the result it narrows, the search may still find nothing.
    if (any && mode != SearchMode::newSearch) {
      any = false;
      for (size_t i = 0; i < size && !any; ++i) any = s->currentResult[i] != 0;
    }
    // The result on show stays the session's when this search brings nothing.
    if (!any) std::memcpy(s->currentResult, kept.data(), size);
  }
  if (any) return run;
  // A search that brought nothing leaves no terms behind it in the log; one
  // that failed leaves the log as it was.
  if (refine && !run.failed)
    togliUltimaQueryLog();
  else
    ripristinaLogQuery(log);
  run.found = 0;
  return run;
}

}  // namespace

LONG inserisciTestoQuery(HWND dialog, const char* text) {
  HWND edit = GetDlgItem(dialog, IDC_QUERY_TEXT);
  if (!edit || !text) return 0;
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const auto length = static_cast<DWORD>(GetWindowTextLengthA(edit));
  // At the end of the text the new text is appended; elsewhere it replaces
  // the selected characters.
  if (start >= length) SendMessageA(edit, EM_SETSEL, length, length);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  const auto total = static_cast<WPARAM>(GetWindowTextLengthA(edit));
  SendMessageA(edit, EM_SETSEL, total, static_cast<LPARAM>(total));
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  SetFocus(edit);
  return 1;
}

HGLOBAL quotaChiave(HGLOBAL key) {
  HGLOBAL quoted = win::newText(quotedKey(win::blockText(key)));
  if (!quoted) messErrore("G001", "", program.session);
  return quoted;
}

INT_PTR CALLBACK Query1BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        riempiListaCampiQuery(GetDlgItem(dialog, IDC_QUERY_FIELDS));
        liberaAlberoQuery();
        // Opened again from the result dialog: the query as it was typed.
        if (lParam) {
          const std::string* typed = reinterpret_cast<const std::string*>(lParam);
          SetDlgItemTextA(dialog, IDC_QUERY_TEXT, typed->c_str());
          caretAt(dialog, typed->size());
        } else {
          SetFocus(GetDlgItem(dialog, IDC_QUERY_TEXT));
        }
        return FALSE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            okPressed(dialog);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_QUERY_FIELDS:
            if (HIWORD(wParam) == LBN_DBLCLK) fieldDoubleClicked(dialog);
            return TRUE;
          case IDC_QUERY_KEY_LIST:
            keyListPressed(dialog);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

std::string takeShownQuery() {
  return std::exchange(shownQuery, std::string());
}

void riapriQuery1Box(const std::string& typed) {
  raffinaRicerca = 0;
  cercaInFinestra = 0;
  finestraUsata = 0;
  DialogBoxParamA(program.resources, "Query1Box", program.frame, Query1BoxProc, reinterpret_cast<LPARAM>(&typed));
}

void openQueryFrontEnd(HWND frame, int command, LONG change) {
  HGLOBAL session = program.session;
  if (command == CMD_TOOLBAR_QUERY) {
    // The toolbar's query refines what is shown.
    raffinaRicerca = 1;
    cercaInFinestra = 0;
  } else if (!sceltaModoRicerca(frame, change)) {
    return;
  }
  int32_t kind = 1;
  int32_t ownDialog = 0;
  {
    Locked<SessioneDB> s(session);
    if (!s) return;
    kind = s->catalogueKind;
    ownDialog = s->freeQueryMode;
  }
  if (command == CMD_FREE_QUERY) {
    DialogBoxParamA(program.resources, "Query1Box", frame, Query1BoxProc, 0);
    return;
  }
  if (kind == 0) {
    PostMessageA(frame, command == CMD_TOOLBAR_QUERY ? kNextServerQueryMessage : kStartQueryServerMessage, 0, 0);
    return;
  }
  if (ownDialog == 0) {
    win::callByName<PFN_queryLibera>(session, "ascora.dll", "queryLibera", frame, session, &raffinaRicerca,
                                     &cercaInFinestra, &finestraUsata, finestraRisultatoCorrente(frame));
    return;
  }
  DialogBoxParamA(program.resources, "Query1Box", frame, Query1BoxProc, 0);
}

}  // namespace tolmeris::frame
