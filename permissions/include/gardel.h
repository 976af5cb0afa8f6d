// Exports of the permissions library gardel: login at start-up and the rights
// questions of every command. Its users load it by name for each question and
// bind the exports through the pointer types below. Login leaves the profile
// and its rights in the session block (tolmeris/diritti.h); the questions read
// only that copy.
//
// The control ids at the top are read by the resource compiler too: the
// language libraries' templates PASSWORDPROFILOPROC and PASSWORDDEFINPROC
// use them.
#pragma once

// The profile: a sorted drop-down list in PASSWORDPROFILOPROC, a read-only
// edit in PASSWORDDEFINPROC.
#define IDC_PERMISSION_PROFILE 1401
// The password: an edit with ES_PASSWORD, at most 20 characters.
#define IDC_PERMISSION_PASSWORD 1402

#ifndef RC_INVOKED

#include <windows.h>

#ifdef TOLMERIS_BUILDING_GARDEL
#define GARDEL_API extern "C"
#else
#define GARDEL_API extern "C" __declspec(dllimport)
#endif

// Login of the main program. Without a permissions file the user is
// "Administrator" at once; otherwise the dialog PASSWORDPROFILOPROC of the
// session's resource library asks for a profile and its password. 1 signed
// in (profile and rights in the session); 0 refused, cancelled, or the file
// could not be read (after "F002" or "F003"); -1 out of memory ("G001").
GARDEL_API LONG WINAPI testPassword(HWND owner, HGLOBAL session);

// The Administrator check of the definition program (dialog
// PASSWORDDEFINPROC): 1 allowed, also at once without a permissions file or
// a live profile in it; 0 refused or cancelled; -1 out of memory. Loads no
// rights.
GARDEL_API LONG WINAPI testPasswordDefin(HWND owner, HGLOBAL session);

// The right of operation `code` (1 search, 2 update, 3 indexing, 4 data
// entry, 5 links, 6 utilities, 7 administration) on the session's current
// database: 1 granted, 0 refused. `unused` is not read.
GARDEL_API LONG WINAPI testAutorizzazioni(LONG code, HGLOBAL session, HWND unused);

// 1 when the profile may see the database `name`, else 0.
GARDEL_API LONG WINAPI filtroDatabasePermission(LPCSTR name, HGLOBAL session);

// 1 when the field `field` of the current database is shown, 0 when hidden.
// `unused` is not read.
GARDEL_API LONG WINAPI filtroCampiPermission(HWND unused, LPCSTR field, HGLOBAL session);

// The dialog procedures of the two login templates; lParam of the dialog's
// creation is the session handle. They end with 1, 0 or -1 as the exports
// above give them.
GARDEL_API INT_PTR CALLBACK PasswordProfiloProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
GARDEL_API INT_PTR CALLBACK PasswordDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The administration of profiles and rights, for the profile
// "Administrator" alone (any other gets 0 and no dialog). The dialog
// PERMDEFINPROC edits a work copy of the permissions file and replaces the
// file with it on OK: 1 saved, 0 cancelled or failed, -1 the save failed
// (after its message). 0 as well when the session's database, which the
// field options move, cannot be read again afterwards.
GARDEL_API LONG WINAPI permissionDatabase(HWND owner, HGLOBAL session);

// Deletes the permissions file after the Administrator's password is typed
// again (dialog RESETPERMISSION): 1 the file is gone, 0 cancelled.
GARDEL_API LONG WINAPI resetPermission(HWND owner, HGLOBAL session);

// The administration's dialog procedures. PermDefinProc, InsPermAdminProc,
// InsPermProc and OpzioniPermProc share the administration's state, which
// permissionDatabase makes; ResetPermissionProc takes the session.
GARDEL_API INT_PTR CALLBACK PermDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
GARDEL_API INT_PTR CALLBACK InsPermAdminProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
GARDEL_API INT_PTR CALLBACK InsPermProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
GARDEL_API INT_PTR CALLBACK OpzioniPermProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
GARDEL_API INT_PTR CALLBACK ResetPermissionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

using PFN_testPassword = decltype(&testPassword);
using PFN_testPasswordDefin = decltype(&testPasswordDefin);
using PFN_testAutorizzazioni = decltype(&testAutorizzazioni);
using PFN_filtroDatabasePermission = decltype(&filtroDatabasePermission);
using PFN_filtroCampiPermission = decltype(&filtroCampiPermission);
using PFN_PasswordProfiloProc = decltype(&PasswordProfiloProc);
using PFN_PasswordDefinProc = decltype(&PasswordDefinProc);
using PFN_permissionDatabase = decltype(&permissionDatabase);
using PFN_resetPermission = decltype(&resetPermission);

// The names of the two login templates in the language resource libraries.
inline constexpr char kPasswordProfiloTemplate[] = "PASSWORDPROFILOPROC";
inline constexpr char kPasswordDefinTemplate[] = "PASSWORDDEFINPROC";

#endif  // RC_INVOKED
