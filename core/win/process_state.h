// What the core keeps for the whole process: its own instance, the calling
// program's instance, the owner window and resource library of its dialogs,
// and the session that leggiPath last saw.
#pragma once

#include <windows.h>

namespace tolmeris::core {

struct ProcessState {
  HINSTANCE library = nullptr;
  HINSTANCE program = nullptr;
  HWND owner = nullptr;
  HINSTANCE resources = nullptr;
  HGLOBAL session = nullptr;
};

ProcessState& processState();

}  // namespace tolmeris::core
