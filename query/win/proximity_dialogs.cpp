// The proximity dialogs "AdjProc" and "NearProc": words of the query
// dialog's field at most a distance apart, in order or in either order. The
// library's picture in the lower right corner opens the field's key list; a
// key picked there is added to the words.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ascora.h"
#include "proximity_term.h"
#include "tolmeris/notelk.h"
#include "tolmeris/option_chain.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::ascora {

namespace {

// The picture's box: from (width - 72, height - 52) to (width - 30, height - 12).
RECT pictureBox(HWND dialog) {
  RECT c{};
  GetClientRect(dialog, &c);
  // A client area of 400 by 300 gives (328, 248) to (370, 288). Painting and clicking both use
  // this box, so the two stay in step when the offsets change.
  return RECT{c.right - 72, c.bottom - 52, c.right - 30, c.bottom - 12};
}

// The distance set for the open database, or 0.
long distanceSetting() {
  HGLOBAL chain = nullptr;
  // One byte longer than the field and zeroed, so the copy is terminated even when the name fills
  // the whole field.
  char name[sizeof(SessioneDB::databaseName) + 1] = {};
  {
    // The scope ends the session lock before the option chain is searched.
    win::Locked<SessioneDB> s(state.session);
    if (!s) return 0;
    chain = s->optionChain;
    std::memcpy(name, s->databaseName, sizeof s->databaseName);
  }
  HGLOBAL block = cercaBloccoNome(name, chain);
  if (!block) return 0;
  win::Locked<DescrittoreOpzioni> d(block);
  return d ? static_cast<long>(d->distance) : 0;
}

// A click in the picture: the field's key list, the picked key added to the
// words.
void pickKey(HWND dialog, const std::string& code) {
  // Only top-level codes are compared; a sub-field's code is refused with A092.
  const bool known = std::any_of(state.fields.begin(), state.fields.end(),
                                 [&](const definition::FieldEntry& f) { return f.code == code; });
  if (!known) {
    messErrore("A092", code.c_str(), state.session);
    return;
  }
  // The request can live on the stack because the key list is modal and has finished with it when
  // DialogBoxParamA returns.
  KeyListRequest request{win::newText(code), spanMode(GetParent(dialog))};
  if (!request.code) {
    messErrore("G001", "", state.session);
    return;
  }
  HINSTANCE resources = win::readSession(state.session).resources;
  const INT_PTR picked = DialogBoxParamA(resources, "GetListaChiaviQuery", dialog, GetListaChiavi,
                                         reinterpret_cast<LPARAM>(&request));
  GlobalFree(request.code);
  const auto block = reinterpret_cast<HGLOBAL>(picked);
  if (!block) return;
  // The list hands over its block, so the text is copied out first and the block freed here.
  const std::string key = win::blockText(block);
  GlobalFree(block);
  std::string words = win::controlText(dialog, IDC_PX_WORDS);
  // "casa" and the key "tetto" give "casa tetto"; with no words yet, the key goes in without a
  // leading blank.
  words += words.empty() ? key : " " + key;
  SetDlgItemTextA(dialog, IDC_PX_WORDS, words.c_str());
}

INT_PTR proximityDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, Proximity mode) {
  return win::guardDialog(dialog, state.session, [&]() -> INT_PTR {
    // The block with the field's code, given as the dialog's creation parameter; it is only read
    // here, so it must outlive the dialog.
    const HGLOBAL codeBlock = win::dialogParam<void>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        // Two characters keep a typed distance at 99 or below. The limit binds typing only, not
        // the text set on the next line.
        SendDlgItemMessageA(dialog, IDC_PX_DISTANCE, EM_LIMITTEXT, 2, 0);
        SetDlgItemTextA(dialog, IDC_PX_DISTANCE, defaultDistance(distanceSetting()).c_str());
        SetFocus(GetDlgItem(dialog, IDC_PX_WORDS));
        return FALSE;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also validates the window; without it WM_PAINT would keep coming back.
        HDC dc = BeginPaint(dialog, &ps);
        const RECT box = pictureBox(dialog);
        drawLibraryBitmap(dc, "TOLM", box.left, box.top);
        EndPaint(dialog, &ps);
        return TRUE;
      }
      case WM_LBUTTONDOWN: {
        const RECT box = pictureBox(dialog);
        // The coordinates are signed 16-bit values: 0xFFFF has to become -1, not 65535.
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&box, at)) pickKey(dialog, win::blockText(codeBlock));
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            const std::string words = win::controlText(dialog, IDC_PX_WORDS);
            if (words.empty()) {
              MessageBeep(0);
              return TRUE;
            }
            const ProximityTerm t = componiProssimita(words, win::blockText(codeBlock), mode,
                                                      spanMode(GetParent(dialog)),
                                                      win::controlText(dialog, IDC_PX_DISTANCE));
            // An empty term means a refusal that carries its own message and insert. The dialog
            // stays open with the typed words intact, as it does when memory runs out below.
            if (t.term.empty()) {
              messErrore(t.refusal.code.c_str(), t.refusal.insert.c_str(), state.session);
              return TRUE;
            }
            HGLOBAL block = win::newText(t.term);
            if (!block) {
              messErrore("G001", "", state.session);
              return TRUE;
            }
            // The block goes to the code that opened the dialog, which has to free it; Cancel
            // returns 0 instead.
            EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

}  // namespace

}  // namespace tolmeris::ascora

using namespace tolmeris::ascora;

extern "C" INT_PTR WINAPI AdjProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The mode passed here is the only difference from NearProc.
  return proximityDialog(dialog, message, wParam, lParam, Proximity::adjacent);
}

extern "C" INT_PTR WINAPI NearProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return proximityDialog(dialog, message, wParam, lParam, Proximity::anyOrder);
}
