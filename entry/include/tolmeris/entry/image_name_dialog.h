// The two dialogs that name a picture before it is written, shared by data
// entry and the modification window: "NomeImgProc" asks for a name,
// "NuovoNomeImgProc" for another one when a file of the name exists (the
// line above the name box then says so).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tolmeris::entry {

// What the dialog starts with: the read-only line above the name box (351)
// and the name proposed in the box (560); both only in "NuovoNomeImgProc".
struct ImageNameTexts {
  std::string above;
  std::string name;
};

// The procedure of both dialogs (`replacing` for "NuovoNomeImgProc"), whose
// parameter is an ImageNameTexts or none: OK ends it with a new block of the
// name typed (the caller's to free), Cancel with 0. `session` gives the code
// page of the texts and reports "G001".
INT_PTR imageNameDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session, bool replacing);

// Runs dialog `name` of `resources` with `procedure`: the name typed, or
// none when cancelled.
std::optional<std::string> askImageName(HINSTANCE resources, HWND owner, const char* name, DLGPROC procedure,
                                        const ImageNameTexts* texts);

}  // namespace tolmeris::entry
