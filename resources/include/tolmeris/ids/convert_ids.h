// Ids of the conversion host (tressin.dll): its hidden host dialog.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 12500-12999
// ids kept: 129, 1001
#pragma once

// ---- The host dialog of the conversion control (never shown)
#define IDD_CONVERT_HOST 129
#define IDC_CONVERT_CONTROL 1001
