// The frame window: creation and destruction, sizing, closing, tooltips and
// the private messages that other parts of the suite post to it.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <dde.h>
#include <ole2.h>

#include "frame.h"
#include "record_display.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::frame {
namespace {

// The window that asked for indexing comes in lParam and is told when it ended.
void indexNewRecords(HWND frame, WPARAM wParam, LPARAM lParam) {
  avviaIndicizzazione(frame, reinterpret_cast<HGLOBAL>(wParam), reinterpret_cast<HWND>(lParam));
}

void queryResult(WPARAM refined) {
  if (mostraRisultatiRicerca(refined) == 1) return;
  cercaInFinestra = 0;
  chiudiConversazioneServer();
}

}  // namespace

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        program.ddeServer = nullptr;
        OleInitialize(nullptr);
        program.toolbarFont =
            CreateFontA(-11, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, 1, 2, 1, 0x22, "MS Sans Serif");
        // A toolbar that cannot be made is reported; the frame goes on without it.
        creaToolbarFrame(window, program.toolbarFont);
        break;
      }
      case WM_DESTROY:
        // A server left running would wait for this frame for ever.
        chiudiConversazioneServer();
        OleUninitialize();
        if (program.toolbarFont) DeleteObject(program.toolbarFont);
        program.toolbarFont = nullptr;
        if (program.toolbarImages) ImageList_Destroy(program.toolbarImages);
        program.toolbarImages = nullptr;
        program.toolbar = nullptr;
        program.combo = nullptr;
        PostQuitMessage(0);
        break;
      case WM_SIZE:
        sizeToolbar(window);
        break;
      case WM_CLOSE:
        chiudiTuttiDatabase();
        chiudiDatabase(nullptr, nullptr);
        break;
      case WM_MOUSEACTIVATE:
        if (program.ddeServer) return 0;
        break;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->code == TTN_NEEDTEXTA) {
          testoSuggerimentoFrame(window, header, static_cast<UINT>(header->idFrom));
        }
        break;
      }
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        disegnaSfondo(window, dc);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_COMMAND:
        // The scanner commands come from a requesting window, named in lParam.
        if (LOWORD(wParam) == CMD_SELECT_SCANNER) {
          selezionaSorgenteTwain(window, reinterpret_cast<HWND>(lParam));
          return 0;
        }
        if (LOWORD(wParam) == CMD_SCAN) {
          acquisisciTwain(window, reinterpret_cast<HWND>(lParam));
          return 0;
        }
        if (LOWORD(wParam) == CMD_DATABASE_COMBO) {
          if (HIWORD(wParam) == CBN_SELCHANGE) databaseComboChanged(window);
          break;
        }
        // F5 moves the active record window to its next hit; the menu's "Go to" browses.
        if (LOWORD(wParam) == CMD_GO_TO && HIWORD(wParam) == 1 && recordWindowKey(VK_F5)) break;
        frameCommand(window, LOWORD(wParam));
        break;
      case WM_DDE_TERMINATE:
        terminaServerQuery(reinterpret_cast<HWND>(wParam));
        return 0;
      case WM_DDE_ACK:
        ackServerQuery(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
      case WM_DDE_DATA:
        datiServerQuery(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
      case kStartQueryServerMessage:
        avviaServerQuery();
        return 0;
      case kNextServerQueryMessage:
        richiestaQueryServer();
        return 0;
      case kQueryResultMessage:
        queryResult(wParam);
        break;
      case WM_KEYDOWN:
        if (recordWindowKey(static_cast<int>(wParam))) return 0;
        break;
      case WM_SETTINGCHANGE:
      case WM_DEVMODECHANGE:
        // The default printer, or its settings, may have changed: the record
        // windows' text width is measured on it afresh.
        display::forgetDefaultPrinter();
        break;
      case kIndexNewRecordsMessage:
        indexNewRecords(window, wParam, lParam);
        break;
      default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

}  // namespace tolmeris::frame
