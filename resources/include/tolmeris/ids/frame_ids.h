// Ids of the frame (tolmeris.exe): its menu, accelerators and toolbars, the
// record window's toolbar, the form designer's pop-up and the frame's dialogs.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 4500-4999
// ids kept: 200-309, 330-347, 359, 361, 365, 370-377, 381, 400-401, 405, 432-433, 450-451, 510-525, 530-532, 540-541, 550-551, 705, 1000-2499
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

// ---- Frame: the image settings "ImpImgProc" and "AutoImgProc", the data-entry
// settings "ImpEntryProc"
#define IDC_IMAGE_MANUAL 300
#define IDC_IMAGE_AUTOMATIC 302
#define IDC_IMAGE_FOLDER 540
#define IDC_IMAGE_BASE_NAME 541
#define IDC_IMAGE_TYPE 307
#define IDC_ENTRY_SAME_DATA 400
#define IDC_ENTRY_DEFAULTS 306
#define IDC_ENTRY_HELP_TEXTS 401

// ---- Frame: the database information "InfoDBase" (its list is IDC_DATABASE_LIST)
#define IDC_INFO_TOTAL 341
#define IDC_INFO_FOLDER 361
#define IDC_INFO_CREATED 450
#define IDC_INFO_UPDATED 451

// ---- Frame: the standard query "Query1Box" and the query result "RisRicerca"
#define IDC_QUERY_TEXT 2031
#define IDC_QUERY_FIELDS 2032
#define IDC_QUERY_KEY_LIST 309
// The key list "GetListaChiavi" (432, 433 made when the list fills a page).
#define IDC_KEYS_PREVIOUS 432
#define IDC_KEYS_NEXT 433
#define IDC_KEYS_NAME 530
#define IDC_KEYS_COUNT 531
#define IDC_KEYS_LIST 532
#define IDC_RESULT_COUNT 330
#define IDC_RESULT_FIRST 331
#define IDC_RESULT_LAST 332
#define IDC_RESULT_RECORD 333
#define IDC_RESULT_POSITION 334
#define IDC_RESULT_CONTINUE 335
#define IDC_RESULT_VIEW 337
#define IDC_RESULT_LIST 338

// ---- Frame: the boolean operations "OpBool" (command 248): folders A and B,
// the operation and where its result is shown
#define IDC_OPBOOL_FOLDER_A 370
#define IDC_OPBOOL_FOLDER_B 371
#define IDC_OPBOOL_UNION 372
#define IDC_OPBOOL_INTERSECTION 373
#define IDC_OPBOOL_COMPLEMENT 374
#define IDC_OPBOOL_IN_A 375
#define IDC_OPBOOL_IN_B 376
#define IDC_OPBOOL_IN_NEW 377

// ---- Frame: the question "NewContinua" of the query commands; each button
// ends the dialog with its answer (244 new search, 200 within the window)
#define IDC_NEWCONT_NEW 4500
#define IDC_NEWCONT_CONTINUE 200

// ---- Frame: the record to modify or duplicate, "ModificaRecProc" and
// "DuplicaRecProc" (the current record or one by its number), and
// "ModificaProc" (a number only)
#define IDC_MODIFY_CURRENT 517
#define IDC_MODIFY_BY_NUMBER 519
#define IDC_MODIFY_NUMBER 343

// ---- Frame: record printing "StampaSessioneProc" (command 208) and label
// printing "StampaEticBox" (command 209)
#define IDC_PRINT_SESSION 510
#define IDC_PRINT_COPIES 511
#define IDC_PRINT_LIST 512
#define IDC_PRINT_PAGE_BREAK 514
#define IDC_PRINT_IDENTIFIER 515
#define IDC_PRINT_ALL 516
#define IDC_PRINT_CURRENT 517
#define IDC_PRINT_WINDOW 518
#define IDC_PRINT_BY_LIST 519
#define IDC_PRINT_IMAGES 520
#define IDC_PRINT_PAGE_NUMBERS 521
#define IDC_PRINT_LAYOUT 522
#define IDC_LABEL_MARGIN_X 523
#define IDC_LABEL_MARGIN_Y 524
#define IDC_PRINT_PRINTER 525
#define IDC_LABEL_COLUMNS 550
#define IDC_LABEL_ROWS 551
