// Ids of the core library's dialogs (bastrel.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 4000-4499
// ids kept: 341, 344
#pragma once

// ---- Core: the wait dialog "WaitFileProc" of the file waits
#define IDC_WAIT_SECONDS 341
#define IDC_WAIT_FILE 344
