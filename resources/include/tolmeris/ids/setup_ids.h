// Ids of the setup programs (installer.exe, dravost.exe): their dialogs,
// bitmaps, icon and the Italian texts of their string tables.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 14000-14499
// ids kept: 101, 104, 106, 114, 118, 120, 121-128, 300-302, 1001-1023
#pragma once

// ---- Dialogs
#define IDD_SETUP_WELCOME 101
#define IDD_SETUP_FOLDERS 104
#define IDD_SETUP_COPY 118
#define IDD_SETUP_OWNER 120

// ---- Pictures: the dialogs' frame picture, the icon, the fallback tiles
#define IDB_SETUP_FRAME 106
#define IDI_SETUP 114
#define IDB_INSTALLER_TILE_FIRST 123
#define IDB_UNINSTALLER_TILE_FIRST 121

// ---- Commands
#define IDM_SETUP_RUN 300

// ---- Controls
#define IDC_SETUP_BACK 1001
#define IDC_SETUP_BROWSE 1002
#define IDC_SETUP_DATABASE_FOLDER 1005
#define IDC_SETUP_PROGRESS 1013
#define IDC_SETUP_FROM 1014
#define IDC_SETUP_TO 1015
#define IDC_SETUP_NAME 1016
#define IDC_SETUP_ORGANISATION 1017
#define IDC_SETUP_FRAME 1020
#define IDC_SETUP_ICON 1021
#define IDC_UNINSTALL_TEXT 1022
#define IDC_SETUP_PROGRAM_FOLDER 1023

// ---- Texts (Italian, code page 1252)
#define IDS_SETUP_PREVIOUS 14000
#define IDS_SETUP_EMPTY_PROGRAM 14001
#define IDS_SETUP_EMPTY_DATABASE 14002
#define IDS_SETUP_BROWSE_TITLE 14003
#define IDS_SETUP_VIRTUAL 14004
#define IDS_SETUP_BROWSE_PROGRAM 14005
#define IDS_SETUP_BROWSE_DATABASE 14006
#define IDS_SETUP_EMPTY_NAME 14007
#define IDS_SETUP_EMPTY_ORGANISATION 14008
#define IDS_SETUP_NOT_COMPLETED 14009
#define IDS_SETUP_NO_RIGHTS 14010
#define IDS_SETUP_REGISTRY_ERROR 14011
#define IDS_SETUP_NO_MEMORY 14012
#define IDS_SETUP_CANNOT_COPY 14013
#define IDS_SETUP_FLIST_ERROR 14014
#define IDS_SETUP_DONE 14015
#define IDS_SETUP_STOP_QUESTION 14016
#define IDS_SETUP_INSERT_DISK 14017
#define IDS_SETUP_NOT_FOUND 14018
#define IDS_SETUP_REGISTER_FAILED 14019
#define IDS_UNINSTALL_WARNING 14020
#define IDS_UNINSTALL_STOPPED 14021
#define IDS_UNINSTALL_DONE 14022
#define IDS_UNINSTALL_REFUSED 14023
#define IDS_UNINSTALL_NO_LIST 14024
