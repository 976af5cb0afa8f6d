// Identifiers shared by the programs and the language resource sets: menu and
// accelerator commands, string ids and the control ids of the dialogs. Read by
// C++ and by the resource compiler, so it holds #define lines only.
//
// Within one prefix (the text up to the first '_') a number belongs to one name
// only; the consistency check of the sets refuses a number given twice. IDC_
// names (control ids, which repeat from dialog to dialog) are exempt.
#pragma once

// ---- Frame commands: the main menu "MainMenu", "Acceleratori" and the frame toolbar
#define CMD_OPEN_DATABASE 200
#define CMD_CLOSE_DATABASE 201
#define CMD_NEW_FOLDER 202
#define CMD_OPEN_FOLDER 203
#define CMD_SAVE_FOLDER 204
#define CMD_SAVE_FOLDER_AS 205
#define CMD_DELETE_FOLDER 206
#define CMD_PRINT_RECORDS 208
#define CMD_PRINT_LABELS 209
#define CMD_EXIT 210
#define CMD_CUT 211
#define CMD_COPY 212
#define CMD_PASTE 213
#define CMD_COPY_SPECIAL 214
#define CMD_MODIFY_RECORD 215
#define CMD_RESTORE_RECORDS 216
#define CMD_DELETE_RECORD 217
#define CMD_DELETE_FOLDER_RECORDS 218
#define CMD_GO_TO 219
#define CMD_RECORD_LIST 222
#define CMD_RECORD_NUMBER 223
#define CMD_TOOLBAR 224
#define CMD_INSERT_NEW 226
#define CMD_IMPORT 229
#define CMD_SELECT_SCANNER 230
#define CMD_SCAN 231
#define CMD_SELECT_LAYOUT 232
#define CMD_MODIFY_LAYOUT 233
#define CMD_DELETE_LAYOUT 234
#define CMD_TITLE_BAR 235
#define CMD_PAGE_HEADER 236
#define CMD_FONT 237
#define CMD_INPUT_FORM_DESIGN 243
#define CMD_STANDARD_QUERY 244
#define CMD_FREE_QUERY 245
#define CMD_SEARCH_PROFILE 246
#define CMD_MODIFY_PROFILE_LABEL 247
#define CMD_BOOLEAN_OPERATIONS 248
#define CMD_SORT 249
#define CMD_LINK_TO 250
#define CMD_SHOW_RECORD_LINKS 251
#define CMD_MODIFY_LINKS 252
#define CMD_DELETE_ALL_LINKS 253
#define CMD_EXAMINE_DATABASE 254
#define CMD_EXPORT 255
#define CMD_IMAGE_SETTINGS 256
#define CMD_QUERY_SETTINGS 257
#define CMD_DEFINITION_PROGRAM 258
#define CMD_HIERARCHIC_THESAURUS 259
#define CMD_SYNONYM_THESAURUS 260
#define CMD_STOPWORD_DICTIONARY 261
#define CMD_TABLE_DICTIONARY 262
#define CMD_RESET_DATABASE 263
#define CMD_SAVE_AS_INPUT 264
#define CMD_REORGANISE_STRINGS 265
#define CMD_REORGANISE_ADJACENCY 266
#define CMD_REORGANISE_TEXTS 267
#define CMD_REORGANISE_INDEXES 268
#define CMD_LOG 269
#define CMD_PERMISSIONS 270
#define CMD_RESET_PERMISSIONS 271
#define CMD_HELP 272
#define CMD_DATABASE_INFORMATION 273
#define CMD_ABOUT 274
#define CMD_THESAURI_LINKING 278
#define CMD_DATA_ENTRY_SETTINGS 279
#define CMD_DUPLICATE_RECORD 280
#define CMD_DATABASE_COMBO 300
#define CMD_TOOLBAR_QUERY 705
#define CMD_FIRST_SESSION_WINDOW 1000
#define CMD_LAST_SESSION_WINDOW 1499
#define CMD_FIRST_OPENED_DATABASE 1500

// ---- The record window's toolbar (commands of a Cl_QUERY window)
#define RCMD_FIRST_RECORD 300
#define RCMD_PREVIOUS_RECORD 301
#define RCMD_NEXT_RECORD 302
#define RCMD_LAST_RECORD 303
#define RCMD_GO_TO_RECORD 304
#define RCMD_IMAGE 305
#define RCMD_LINKS 306
#define RCMD_MODIFY 307
#define RCMD_DELETE 308

// ---- Form designer's pop-up "MENUCASELLE"
#define CELL_ALIGN_LEFT 239
#define CELL_ALIGN_RIGHT 240
#define CELL_ALIGN_TOP 241
#define CELL_ALIGN_BOTTOM 242
#define CELL_PROPERTIES 405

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

// ---- Strings of the main-program sets (pelith, sanvith, morvith)
// Messages of the libraries' own (1-72)
#define IDS_INPUT_ERROR_RECORD 1
#define IDS_IN_PROGRESS 2
#define IDS_TEXTS_UPDATED 3
#define IDS_MERGING_KEYS 4
#define IDS_OUT_OF_MEMORY 5
#define IDS_CANNOT_OPEN_FILE 6
#define IDS_SAVE_FOLDER_QUESTION 9
#define IDS_COPY_PREFIX 15
#define IDS_FOLDER_PREFIX 16
#define IDS_RECORD_WORD 13
#define IDS_SESSION_PREFIX 17
#define IDS_DEFINITION_TITLE 18
#define IDS_FIELD_HEADING 19
#define IDS_CHECK_LENGTH_EXCEEDED 20
#define IDS_CHECK_IN_CONDITION 21
#define IDS_CHECK_IN_CONTROL 22
#define IDS_CHECK_GREATER_THAN 23
#define IDS_CHECK_LESS_THAN 24
#define IDS_CHECK_BETWEEN 25
#define IDS_CHECK_EQUAL_TO 26
#define IDS_CHECK_UNIQUE_KEY 27
#define IDS_CHECK_WRONG_CONTENT 28
#define IDS_CHECK_LETTERS 29
#define IDS_CHECK_DIGITS 30
#define IDS_CHECK_VALUE_REFUSED 31
#define IDS_PRINT_DATABASE 32
#define IDS_PRINT_CODE 33
#define IDS_PRINT_FIELD_NAME 34
#define IDS_PRINT_SUBFIELD_NAME 35
#define IDS_PRINT_TYPE 36
#define IDS_PRINT_LENGTH 37
#define IDS_PRINT_INDEXED 38
#define IDS_PRINT_SPAN_TEXT 39
#define IDS_PRINT_REQUIRED 40
#define IDS_PRINT_NO_DUPLICATES 41
#define IDS_PRINT_YES 42
#define IDS_PRINT_NO 43
#define IDS_KEY_LIST_BUTTON 44
#define IDS_WAIT_RUNNING 45
#define IDS_INDEXING_RECORD_ERROR 49
#define IDS_INDEXING_KEY 72
// Tooltips of the toolbar buttons (73-130)
#define IDS_TIP_ZOOM_IN 73
#define IDS_TIP_QUERY 77
#define IDS_TIP_SEARCH_PROFILE 78
#define IDS_TIP_RECORD_LIST 79
#define IDS_TIP_SORT_RECORDS 80
#define IDS_TIP_SET_LINKS 81
#define IDS_TIP_PRINT 82
#define IDS_TIP_OPEN_FOLDER 84
#define IDS_TIP_SAVE_FOLDER 85
#define IDS_TIP_CUT 86
#define IDS_TIP_COPY 87
#define IDS_TIP_PASTE 88
#define IDS_TIP_COPY_SPECIAL 89
#define IDS_TIP_MODIFY_LAYOUT 90
#define IDS_TIP_INPUT_FORM_DESIGN 91
#define IDS_TIP_DELETE_RECORD 92
#define IDS_TIP_MODIFY_RECORD 93
#define IDS_TIP_IMPORT 94
#define IDS_TIP_NEW_RECORD 95
#define IDS_TIP_EXAMINE_DATABASE 96
#define IDS_TIP_DATABASE_INFORMATION 97
#define IDS_TIP_FIRST_RECORD 99
#define IDS_TIP_PREVIOUS_RECORD 100
#define IDS_TIP_NEXT_RECORD 101
#define IDS_TIP_LAST_RECORD 102
#define IDS_TIP_GO_TO_RECORD 103
#define IDS_TIP_IMAGE 104
#define IDS_TIP_RECORD_LINKS 105
#define IDS_TIP_OPEN_DATABASE 130
// Other texts (131-162)
#define IDS_DUPLICATE_KEYS 131
#define IDS_LINK_FILE_MISSING 132
#define IDS_LINK_FILE_CHOOSE_AGAIN 133
#define IDS_RESULT_DATA_INACCESSIBLE 134
#define IDS_RESULT_DATABASE_EMPTY 135
#define IDS_DATABASE_INACCESSIBLE 136
#define IDS_NEW_FOLDER_ENTRY 145
#define IDS_LINK_SET_TOO_LARGE 150
#define IDS_TIP_DUPLICATE_RECORD 153
#define IDS_FREE 162
// Field types "NN name" from 163: 19 in the Italian set, 18 in the others
#define IDS_FIRST_FIELD_TYPE 163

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
// "AbortDlg": the database being printed, and Cancel (which has the focus)
#define IDC_PRINT_DATABASE 350
#define IDC_PRINT_CANCEL 351

// ---- Core: the wait dialog "WaitFileProc" of the file waits
#define IDC_WAIT_SECONDS 341
#define IDC_WAIT_FILE 344

// ---- Frame: the splash "Benvenuto", the choice "Database", the query settings
// "ImpDBProc" and the about box "AboutBox"
#define IDC_SPLASH_PRODUCT 340
#define IDC_SPLASH_OWNER 342
#define IDC_DATABASE_LIST 365
#define IDC_SETTINGS_DATABASE 344
#define IDC_SETTINGS_FIELD 520
#define IDC_SETTINGS_DISTANCE 359
#define IDC_SETTINGS_CASE 381
#define IDC_ABOUT_PICTURE 344
#define IDC_ABOUT_LINE_TOP 347
#define IDC_ABOUT_LINE_BOTTOM 530

// ---- Record browsing: "Scorri" (heading, record text, back and forward), "VaiProc"
// and "GoToRecordProc" (the typed number)
#define IDC_BROWSE_HEADING 341
#define IDC_BROWSE_TEXT 344
#define IDC_BROWSE_BACK 432
#define IDC_BROWSE_FORWARD 433
#define IDC_GOTO_NUMBER 344

// ---- Frame: the standard query "Query1Box" and the query result "RisRicerca"
#define IDC_QUERY_TEXT 2031
#define IDC_QUERY_FIELDS 2032
#define IDC_QUERY_KEY_LIST 309
#define IDC_RESULT_COUNT 330
#define IDC_RESULT_FIRST 331
#define IDC_RESULT_LAST 332
#define IDC_RESULT_RECORD 333
#define IDC_RESULT_POSITION 334
#define IDC_RESULT_CONTINUE 335
#define IDC_RESULT_VIEW 337
#define IDC_RESULT_LIST 338

// ---- Permissions: the login dialogs "PasswordProfiloProc" and "PasswordDefinProc"
#define IDC_PERMISSION_PROFILE 1401
#define IDC_PERMISSION_PASSWORD 1402

// ---- Indexing: the progress dialog "IndicizzaDlgProc" and the question "VuoiCrea"
#define IDC_INDEXING_RECORDS 1000
#define IDC_INDEXING_SORT 1001
#define IDC_INDEXING_INDEXES 1002
#define IDC_INDEXING_TEXTS 1003
#define IDC_INDEXING_PROGRESS 1004
#define IDC_INDEXING_COUNT 1005
#define IDC_INDEXING_RECORDS_STATE 1006
#define IDC_INDEXING_SORT_STATE 1007
#define IDC_INDEXING_INDEXES_STATE 1008
#define IDC_INDEXING_TEXTS_STATE 1009
// ---- Record display: the print abort "AbortDlg"
#define IDC_ABORT_TITLE 350
#define IDC_ABORT_CANCEL 351
// ---- Query composition: the advanced query "QueryLibera" of ascora. Its value
// panel's controls (the key window's children 332, 1500-1502, 521, 522 and the
// years 208, 209, 304-307 made on the dialog) are made by the library.
#define IDC_QL_DISPLAY_TEXT 300
#define IDC_QL_KEY_WINDOW 301
#define IDC_QL_COMPOSE 302
#define IDC_QL_ADJ 308
#define IDC_QL_NEAR 309
#define IDC_QL_FIELDS 311
#define IDC_QL_SYNONYMS 313
#define IDC_QL_HIERARCHY 314
#define IDC_QL_SYNONYMS_DIALOG 315
#define IDC_QL_HIERARCHY_DIALOG 316
#define IDC_QL_PROFILES 317
#define IDC_QL_ALTERNATIVE_KEYS 318
#define IDC_QL_NOT 320
#define IDC_QL_HEADWORDS 322
#define IDC_QL_SPAN 323
#define IDC_QL_KEY_LIST 326
#define IDC_QL_CLEAR 327
#define IDC_QL_CASE 328
#define IDC_QL_IMAGES 329
#define IDC_QL_EXTENDED_QUERY 330
#define IDC_QL_EXTENDED_SPAN 331
#define IDC_QL_FIELD_LABEL 344
#define IDC_QL_PANEL_FRAME 347
#define IDC_QL_TEXT_FRAME 348
#define IDC_QL_KEY_PLACE 550
#define IDC_QL_EQUAL 1503
#define IDC_QL_GREATER 1504
#define IDC_QL_LESS 1505
