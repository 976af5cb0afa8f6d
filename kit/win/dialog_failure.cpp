#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::win {

void showDialogFailure(HGLOBAL session) noexcept {
  messErrore("G001", "", session);  // beeps itself when the text cannot be shown
}

}  // namespace tolmeris::win
