/*
 * Asks for an image name in a modal dialog. On OK the dialog procedure puts the typed text into a
 * global memory block and ends the dialog with its handle as the result; askImageName then takes
 * over the block and returns its text. Both sides have to agree that 0 means no name.
 */
#include "tolmeris/entry/image_name_dialog.h"

#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::entry {

INT_PTR imageNameDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session, bool replacing) {
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        const auto* texts = reinterpret_cast<const ImageNameTexts*>(lParam);
        if (replacing && texts) {
          win::setDatabaseText(GetDlgItem(dialog, IDC_IMAGE_OLD_NAME), session, texts->above);
          win::setDatabaseText(GetDlgItem(dialog, IDC_IMAGE_NEW_NAME), session, texts->name);
        }
        SetFocus(GetDlgItem(dialog, IDC_IMAGE_NEW_NAME));
        // FALSE keeps the focus just set; TRUE would let the dialog manager choose the control.
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: {
            HGLOBAL text = win::newText(win::databaseText(GetDlgItem(dialog, IDC_IMAGE_NEW_NAME), session));
            if (!text) {
              // The dialog stays open, so the typed name is not lost when memory runs out.
              messErrore("G001", "", session);
              return TRUE;
            }
            EndDialog(dialog, reinterpret_cast<INT_PTR>(text));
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

std::optional<std::string> askImageName(HINSTANCE resources, HWND owner, const char* name, DLGPROC procedure,
                                        const ImageNameTexts* texts) {
  if (!resources) return std::nullopt;
  const INT_PTR answer = DialogBoxParamA(resources, name, owner, procedure, reinterpret_cast<LPARAM>(texts));
  // 0 comes from Cancel and -1 from a dialog that could not be created; neither may be treated as
  // a block.
  if (answer == 0 || answer == -1) return std::nullopt;
  win::GlobalBlock block(reinterpret_cast<HGLOBAL>(answer));
  return win::blockText(block.get());
}

}  // namespace tolmeris::entry
