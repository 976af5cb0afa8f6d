// Ids of the saved searches (silvane.dll): the dialogs "InserisciProfilo",
// "CercaProfili", "ModProfiliP" and "ModificaProfilo".
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 11500-11999
// ids kept: 201, 203, 206, 210, 365, 371
#pragma once

// ---- Controls the four dialogs share
#define IDC_PROFILE_LIST 201
#define IDC_PROFILE_MODIFY 203
#define IDC_PROFILE_QUERY 206
#define IDC_PROFILE_LAYOUT 210
#define IDC_PROFILE_LABEL 365
#define IDC_PROFILE_DELETE 371
// ---- The radio buttons that choose the list's view
#define IDC_PROFILE_SHOW_LABEL 365
#define IDC_PROFILE_SHOW_QUERY 206
// ---- Static texts
#define IDC_PROFILE_SYNTAX_AND 11500
#define IDC_PROFILE_SYNTAX_OR 11501
