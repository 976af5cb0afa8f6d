#include "tolmeris/notelk.h"
#include "tolmeris/win/export_guard.h"

namespace tolmeris::win {

void showExportFailure(HGLOBAL session) noexcept {
  messErrore("G001", "", session);  // beeps itself when the text cannot be shown
}

}  // namespace tolmeris::win
