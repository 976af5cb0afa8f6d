// The key list "GetListaChiavi" of the standard query dialog: the keys of the
// chosen field's index, page by page, as the user reads them; the picked line
// comes back as a text block.
#include <windows.h>

#include <memory>

#include "frame.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/key_list_pages.h"

namespace tolmeris::frame {

namespace {

// Posted to the owner when the field has no index file to list.
constexpr UINT kKeyIndexMissing = 0xD15;

struct KeyListState {
  explicit KeyListState(win::KeyListTarget target) : pages(program.session, std::move(target)) {}
  win::KeyListPages pages;
};

// Reads the current page. Escape while the first page is read keeps the
// keys read so far; on a turned page it empties the list.
void fill(HWND dialog, KeyListState& s, bool turned) {
  bool becamePaged = false;
  const int r = s.pages.read(dialog, GetDlgItem(dialog, IDC_KEYS_LIST), GetDlgItem(dialog, IDC_KEYS_COUNT), &becamePaged);
  if (becamePaged) {
    messErrore("Q088", "", program.session);
    win::makePagingButtons(dialog, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  }
  if (r == win::kIndexMissing) {
    PostMessageA(GetParent(dialog), kKeyIndexMissing, 0, 0);
    EndDialog(dialog, 0);
  } else if (r == win::kPageFailed) {
    EndDialog(dialog, 0);
  } else if (r == win::kPageStopped && turned) {
    SendDlgItemMessageA(dialog, IDC_KEYS_LIST, LB_RESETCONTENT, 0, 0);
    MessageBeep(0);
    SetDlgItemTextA(dialog, IDC_KEYS_COUNT, "");
  }
}

void pick(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_KEYS_LIST);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    messErrore("Q083", "", program.session);
    return;
  }
  HGLOBAL block = win::newText(win::listItemText(list, at));
  if (!block) {
    messErrore("G001", "", program.session);
    return;
  }
  EndDialog(dialog, reinterpret_cast<INT_PTR>(block));
}

}  // namespace

INT_PTR CALLBACK GetListaChiaviProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        const auto target = win::keyListTarget(program.session, win::blockText(reinterpret_cast<HGLOBAL>(lParam)), false);
        if (!target) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        auto* s = new KeyListState(*target);
        win::dialogParam<KeyListState>(dialog, message, reinterpret_cast<LPARAM>(s));
        SetDlgItemTextA(dialog, IDC_KEYS_NAME, target->name.c_str());
        const int tabStop = 30;
        SendDlgItemMessageA(dialog, IDC_KEYS_LIST, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
        SendDlgItemMessageA(dialog, IDC_KEYS_LIST, LB_SETHORIZONTALEXTENT, 2000, 0);
        ShowWindow(dialog, SW_SHOW);
        fill(dialog, *s, false);
        return TRUE;
      }
      case WM_COMMAND: {
        KeyListState* s = win::dialogParam<KeyListState>(dialog);
        switch (LOWORD(wParam)) {
          case IDOK:
            pick(dialog);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_KEYS_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK) pick(dialog);
            return TRUE;
          case IDC_KEYS_PREVIOUS:
          case IDC_KEYS_NEXT:
            if (!s) return TRUE;
            if (!(LOWORD(wParam) == IDC_KEYS_NEXT ? s->pages.pages().next() : s->pages.pages().previous())) {
              MessageBeep(0);
              return TRUE;
            }
            fill(dialog, *s, true);
            return TRUE;
          default:
            return FALSE;
        }
      }
      case WM_DESTROY:
        delete win::dialogParam<KeyListState>(dialog);
        win::detail::keepDialogValue(dialog, 0);
        return FALSE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::frame
