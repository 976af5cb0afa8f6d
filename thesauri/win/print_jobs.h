// lexara's two prints: the values of a table dictionary ("DizioBox"'s
// Stampa) on the default printer, and a hierarchical thesaurus as an
// indented tree of terms on the printer chosen in "StampaDizioProc". Each
// runs on the kit's print job (abort dialog, abort procedure) and draws a
// plan made beforehand (print_plan.h). Results: 1 printed, 0 not (after its
// message: "A101" no printer, "A102" the document cannot start, "A103" no
// abort dialog, "Q058" no printer list; or stopped by the user).
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::lexara {

int stampaTabella(HWND dialog);
int stampaThesaurus(HWND owner, std::span<const thesaurus::Term> terms, const std::string& name);

}  // namespace tolmeris::lexara
