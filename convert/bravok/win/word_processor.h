// The drive of the word processor's automation object "Word.Basic": open the
// document, select all, copy, read the clipboard, close.
#pragma once

#include <windows.h>
// These need windows.h before them.
#include <oleauto.h>

#include <functional>
#include <string>

namespace bravok {

// Turns the document at `path` into text and hands it to `setText`. The
// result of the automation call that failed, with its exception, or
// DISP_E_EXCEPTION when the clipboard gave no text.
HRESULT convertThroughWordProcessor(const std::string& path, const std::function<void(const std::string&)>& setText,
                                    EXCEPINFO* info);

}  // namespace bravok
