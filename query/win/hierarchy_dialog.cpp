// The hierarchies "GERPROC": a term of the current thesaurus picked in its
// tree, or of another thesaurus of the system chosen in the combo box. A
// thesaurus switched to and confirmed with OK replaces the dialog's; every
// other way out leaves the dictionaries as they were, and every thesaurus
// loaded here is freed once.
#include <windows.h>
#include <commctrl.h>

#include "ascora.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

namespace tolmeris::ascora {

namespace {

struct HierarchyState {
  DictionaryContext* context = nullptr;
  HGLOBAL opening = nullptr;  // the thesaurus the dialog opened with
  std::string openingName;
  std::string openingSynonyms;
  HFONT font = nullptr;
};

// The names of the thesauri (kind 1) of tabdict.ths in combo 301: 1 filled,
// 0 the wait was given up, -1 a failure (shown).
int riempiListaThesauri(DictionaryContext& c, HWND dialog) {
  const win::SessionSnapshot s = win::readSession(state.session);
  const std::string path = systemFileName(s.databaseRoot, thesaurus::kListFile);
  const win::WholeFile list = win::readWholeFile(dialog, path, state.session);
  if (list.outcome == win::ReadOutcome::cancelled) return 0;
  if (!list) return -1;
  HWND combo = GetDlgItem(dialog, IDC_GER_THESAURI);
  for (size_t at = 0; at + thesaurus::kListRecordBytes <= list.bytes.size(); at += thesaurus::kListRecordBytes) {
    if (static_cast<uint8_t>(list.bytes[at + thesaurus::kListKind]) != thesaurus::kKindThesaurus) continue;
    std::string name = list.bytes.substr(at, thesaurus::kListNameBytes);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) win::addComboItem(combo, name);
  }
  const LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(c.thesaurusName.c_str()));
  if (at != CB_ERR) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  return 1;
}

// Puts back the thesaurus the dialog opened with, freeing the one switched to.
void restoreOpening(HierarchyState& s) {
  DictionaryContext& c = *s.context;
  if (c.thesaurus && c.thesaurus != s.opening) freeDizionario(c.thesaurus);
  c.thesaurus = s.opening;
  c.thesaurusName = s.openingName;
  c.synonymName = s.openingSynonyms;
}

// The font goes with the dialog's windows (WM_DESTROY).
void end(HWND dialog, HierarchyState&, INT_PTR result) {
  EndDialog(dialog, result);
}

void switchThesaurus(HWND dialog, HierarchyState& s) {
  DictionaryContext& c = *s.context;
  const std::string name = win::controlText(dialog, IDC_GER_THESAURI);
  SendDlgItemMessageA(dialog, IDC_DT_TREE, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  SetDlgItemTextA(dialog, IDC_DT_PATH, "");
  if (c.thesaurus && c.thesaurus != s.opening) freeDizionario(c.thesaurus);
  c.thesaurus = nullptr;
  HGLOBAL loaded = leggiDict(name.c_str(), state.session);
  if (!loaded) {
    // The thesaurus that was current stays so.
    if (s.openingName != c.thesaurusName && !c.thesaurusName.empty()) {
      c.thesaurus = leggiDict(c.thesaurusName.c_str(), state.session);
    }
    if (!c.thesaurus) {
      c.thesaurus = s.opening;
      c.thesaurusName = s.openingName;
    }
    buildDictionaryTree(dialog, c.thesaurus, s.font);
    return;
  }
  c.thesaurus = loaded;
  c.thesaurusName = name;
  if (!buildDictionaryTree(dialog, loaded, s.font)) {
    restoreOpening(s);
    end(dialog, s, 0);
  }
}

void confirm(HWND dialog, HierarchyState& s) {
  const std::string path = win::controlText(dialog, IDC_DT_PATH);
  if (path.empty()) {
    messErrore("Q083", "", state.session);
    return;
  }
  HGLOBAL block = win::allocBlock(path.size() + 10);
  if (!block) {
    messErrore("G001", "", state.session);
    return;
  }
  if (char* p = static_cast<char*>(GlobalLock(block))) {
    memcpy(p, path.c_str(), path.size() + 1);
    GlobalUnlock(block);
  }
  // The switched-to thesaurus stays; the opening one goes.
  if (s.context->thesaurus != s.opening && s.opening) freeDizionario(s.opening);
  s.opening = s.context->thesaurus;
  end(dialog, s, reinterpret_cast<INT_PTR>(block));
}

INT_PTR onInit(HWND dialog, DictionaryContext* context) {
  auto* s = new HierarchyState;
  win::dialogParam<HierarchyState>(dialog, WM_INITDIALOG, reinterpret_cast<LPARAM>(s));
  s->context = context ? context : &state.dictionaries;
  s->opening = s->context->thesaurus;
  s->openingName = s->context->thesaurusName;
  s->openingSynonyms = s->context->synonymName;
  s->font = makeTreeFont();
  if (riempiListaThesauri(*s->context, dialog) < 1 || !buildDictionaryTree(dialog, s->context->thesaurus, s->font)) {
    end(dialog, *s, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI GerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return tolmeris::win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) return onInit(dialog, reinterpret_cast<DictionaryContext*>(lParam));
    HierarchyState* s = tolmeris::win::dialogParam<HierarchyState>(dialog);
    if (!s) return FALSE;
    switch (message) {
      case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->idFrom == IDC_DT_TREE && (n->code == TVN_SELCHANGEDA || n->code == TVN_SELCHANGEDW))
          showSelectedPath(dialog);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            confirm(dialog, *s);
            return TRUE;
          case IDCANCEL:
            restoreOpening(*s);
            end(dialog, *s, 0);
            return TRUE;
          case IDC_GER_THESAURI:
            if (HIWORD(wParam) == CBN_SELCHANGE) switchThesaurus(dialog, *s);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_CLOSE:
        restoreOpening(*s);
        end(dialog, *s, 0);
        return TRUE;
      case WM_DESTROY:
        if (s->font) DeleteObject(s->font);
        delete s;
        tolmeris::win::detail::keepDialogValue(dialog, 0);
        return FALSE;
      default:
        return FALSE;
    }
  });
}
