// Ids of the permissions library's dialogs (gardel.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 7000-7499
// ids kept: 1401-1402
#pragma once

// ---- Permissions: the login dialogs "PasswordProfiloProc" and "PasswordDefinProc"
#define IDC_PERMISSION_PROFILE 1401
#define IDC_PERMISSION_PASSWORD 1402
