// Ids of the record display (composition, painting and printing).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 6000-6499
// ids kept: 350-351
#pragma once

// ---- Record display: the print abort "AbortDlg"
#define IDC_ABORT_TITLE 350
#define IDC_ABORT_CANCEL 351
