// Ids of the permissions library's dialogs (gardel.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 7000-7499
// ids kept: 1401-1402, 142-144
#pragma once

// ---- Permissions: the login dialogs "PasswordProfiloProc" and "PasswordDefinProc"
#define IDC_PERMISSION_PROFILE 1401
#define IDC_PERMISSION_PASSWORD 1402

// ---- Administration: "PermDefinProc", the profile list
#define IDC_PERMDEF_NEW_NAME 7001
#define IDC_PERMDEF_INSERT 7002
#define IDC_PERMDEF_PROFILES 7003
#define IDC_PERMDEF_SETTINGS 7004
#define IDC_PERMDEF_DELETE 7005

// ---- "InsPermAdminProc": the Administrator's password
#define IDC_PERMADMIN_PROFILE 7010
#define IDC_PERMADMIN_PASSWORD 7011

// ---- "InsPermProc": a profile's password, databases and rights
#define IDC_PERM_PROFILE 7020
#define IDC_PERM_PASSWORD 7021
#define IDC_PERM_AUTHORISED 7022
#define IDC_PERM_AVAILABLE 7023
// The six rights in operation order: search, update, indexing, data entry,
// links, utilities (IDC_PERM_RIGHT_SEARCH + code - 1).
#define IDC_PERM_RIGHT_SEARCH 7024
#define IDC_PERM_RIGHT_UPDATE 7025
#define IDC_PERM_RIGHT_INDEXING 7026
#define IDC_PERM_RIGHT_ENTRY 7027
#define IDC_PERM_RIGHT_LINKS 7028
#define IDC_PERM_RIGHT_UTILITIES 7029
#define IDC_PERM_REGISTER 7030
#define IDC_PERM_DELETE 7031
#define IDC_PERM_OPTIONS 7032

// ---- "OpzioniPermProc": the modes of a database's fields; the list view is
// made at run time in the place of IDC_PERMOPT_FIELDS.
#define IDC_PERMOPT_DATABASE 7040
#define IDC_PERMOPT_PROFILE 7041
#define IDC_PERMOPT_FIELDS 7042
#define IDC_PERMOPT_ACTIVE 7043
#define IDC_PERMOPT_VIEW_ONLY 7044
#define IDC_PERMOPT_HIDDEN 7045
#define IDC_PERMOPT_ALL_ACTIVE 7046

// ---- "ResetPermissionProc": the Administrator's password again
#define IDC_PERMRESET_PASSWORD 7050

// ---- The texts of the three field modes in "OpzioniPermProc"'s list
#define IDS_PERMISSION_MODE_ACTIVE 142
#define IDS_PERMISSION_MODE_VIEW_ONLY 143
#define IDS_PERMISSION_MODE_HIDDEN 144
