// Ids of the definition program (plandor.exe) and its sets (kelnot, kelmar,
// kelvor): its menu, strings and dialogs.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 6500-6999
// ids kept: 1-26, 300, 350-351, 434-437, 500-515, 831, 832, 900-901, 1000-1055, 2100-2111, 2200-2518, 3354
#pragma once

// ---- Definition program's menu "DEFMENU"
#define DEFCMD_NEW_DATABASE 2100
#define DEFCMD_REDEFINE_DATABASE 2101
#define DEFCMD_RENAME_DATABASE 2102
#define DEFCMD_DELETE_DATABASE 2103
#define DEFCMD_EXIT 2104
#define DEFCMD_LOOKUP_DATABASE 2105
#define DEFCMD_HINTS 2106
#define DEFCMD_MODIFY_FIELD 2107
#define DEFCMD_DELETE_FIELD 2108
#define DEFCMD_ADD_FIELD 2109
#define DEFCMD_ADD_DATABASE 2110
#define DEFCMD_PRINT_DEFINITION 2111

// ---- Strings of the definition-program sets (kelnot, kelmar, kelvor)
// Field types "NN name" from 1: 19 in the Italian set, 18 in the others;
// sub-field types "NN-name" 20-26.
#define DEFIDS_FIRST_FIELD_TYPE 1
#define DEFIDS_FIRST_SUBFIELD_TYPE 20
#define DEFIDS_SUBFIELD_TYPE_COUNT 7

// ---- Definition program's dialogs (kelnot, kelmar, kelvor)
// "NomeProc" and "NomeDB": the database name; "NomeProc"'s kind box
#define IDC_DEF_DATABASE_NAME 2200
#define IDC_DEF_QUERY_SERVER 2202
// "RenDatabase", "DeleteDatabase": the catalogue's names
#define IDC_DEF_DATABASE_LIST 2201
// "Composizione"
#define IDC_DEF_COMPOSED_DATABASE 2300
#define IDC_DEF_FIELD_GROUP 2301
#define IDC_DEF_FIELD_NAME 2302
#define IDC_DEF_FIELD_CODE 2303
#define IDC_DEF_FIELD_LENGTH 2304
#define IDC_DEF_FIELD_TYPES 2305
#define IDC_DEF_REQUIRED 2310
#define IDC_DEF_PREVIOUS 2311
#define IDC_DEF_NEXT 2312
#define IDC_DEF_DELETE_PAGE 2313
#define IDC_DEF_OK 2314
#define IDC_DEF_INDEXED 2316
#define IDC_DEF_SPAN_TEXT 2317
#define IDC_DEF_NO_DUPLICATES 2518
#define IDC_DEF_ADD_PAGE 3354
// "VisualizzaDef" (besides 2302-2305, 2310, 2311, 2312, 2316, 2317): the
// sub-field's name, its stepping buttons and the no-duplicates box
#define IDC_DEF_SUBFIELD_NAME 2306
#define IDC_DEF_PREVIOUS_SUBFIELD 2333
#define IDC_DEF_NEXT_SUBFIELD 2334
#define IDC_DEF_LOOKUP_NO_DUPLICATES 2517
// "CodAutom" and "AutoIncProc": the name / number edit and the prefix edit;
// "DBLinkProc": the linked database (edit 2300), the catalogue, the field's name
#define IDC_DEF_OPTION_TEXT 2315
#define IDC_DEF_OPTION_LABEL 831
#define IDC_DEF_LINK_DATABASES 2510
// "StrutturaProc": the column headers (number, name, code, type, length, no
// duplicates, key, span text), the row markers of rows 0-7 (507-514), the
// scroll bar, the buttons that stay disabled, the type list of the open
// type cell, and the cell editors (first id, + row * 7 + column)
#define IDC_GRID_NUMBER 500
#define IDC_GRID_NAME 501
#define IDC_GRID_CODE 502
#define IDC_GRID_TYPE 503
#define IDC_GRID_LENGTH 504
#define IDC_GRID_NO_DUPLICATES 505
#define IDC_GRID_KEY 506
#define IDC_GRID_FIRST_ROW 507
#define IDC_GRID_SPAN_TEXT 515
#define IDC_GRID_SCROLL 437
#define IDC_GRID_COPY 434
#define IDC_GRID_PASTE 435
#define IDC_GRID_DELETE 436
#define IDC_GRID_TYPE_LIST 300
#define IDC_GRID_FIRST_EDITOR 1000
// "ScegliCampoMod": the catalogue (2510 as in "DBLinkProc") and the chosen
// database's fields; "MsgCampoProc" shows its message in 831
#define IDC_DEF_CHOSEN_FIELDS 2511
// "AbortModDlg": the text of the work under way
#define IDC_DEF_MODIFY_WORK 6500
// "DelCampoProc": the field to be deleted, shown only (the database in 831,
// the boxes 2316, 2317, 2310), and 2517 for any check other than "required"
#define IDC_DEF_DELETE_NAME 2512
#define IDC_DEF_DELETE_CODE 2513
#define IDC_DEF_DELETE_TYPE 2514
#define IDC_DEF_DELETE_LENGTH 2515
#define IDC_DEF_DELETE_OTHER_CHECKS 2517
// "ScegliInsCampo": the new field goes before or after the chosen one
#define IDC_DEF_INSERT_BEFORE 900
#define IDC_DEF_INSERT_AFTER 901
// "EliminaTutto": its text
#define IDC_DEF_DELETE_ALL_TEXT 832
// "AbortDlg": the database being printed, and Cancel (which has the focus)
#define IDC_PRINT_DATABASE 350
#define IDC_PRINT_CANCEL 351
