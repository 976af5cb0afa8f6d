// Ids of the modification library (carvix.dll): the frame of the
// modification window, the numeric range dialog, the grid of a structure
// field and the tooltips of the window's toolbar (the value dialogs of law
// references, links, lists and thesauri take data entry's control ids).
// The duplication window shares the frame and the save notice; its save
// button's tooltip is IDS_TIP_DUPLICATE_RECORD. The printing of the record
// shown takes the record display's "AbortDlg".
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 9500-9999
// ids kept: 3, 83, 104, 106, 128-129, 201, 203, 310-312, 344, 347, 351, 360-366, 370, 495-497, 501, 520-524, 530-531, 540, 550, 560, 1001, 1500-1508
#pragma once

// ---- The numeric range dialog "RangeProcMod": the field's name, the lower
// and the upper bound.
#define IDC_RANGE_FIELD_NAME 520
#define IDC_RANGE_LOWER 521
#define IDC_RANGE_UPPER 522

// Tooltips of the modification window's toolbar (the save button's is
// IDS_TIP_MODIFY_RECORD).
#define IDS_TIP_ACTIVATE_IMAGE_DEVICE 83
#define IDS_TIP_SELECT_IMAGE_DEVICE 128
#define IDS_TIP_PRINT_RECORD 129

// ---- The save notice "ModProc": shown while a modified record is saved.
#define IDC_SAVE_NOTICE 1001

// ---- The error list "ErrorBoxMod": the rules a modified record fails.
#define IDC_ERRORS_CLOSE 3
#define IDC_ERRORS_FIELD_HEAD 104
#define IDC_ERRORS_MESSAGE_HEAD 106
#define IDC_ERRORS_LIST 201
#define IDC_ERRORS_SUMMARY 203

// ---- The options of a printed record "StampaModificaProc": the record
// number and the fields' names printed or not, characters per line, lines
// between fields.
#define IDC_PRINT_RECORD_NUMBER 501
#define IDC_PRINT_HEADINGS 495
#define IDC_PRINT_CHARS 496
#define IDC_PRINT_LINES 497

// ---- The grid of a structure field "StrutturaProcMod" (and its view
// "StrutturaProcVisMod"): the title, the row numbers' head, the first of the
// four column heads (521-524), whose size is a cell's, the hint; the scroll
// bars made at run time.
#define IDC_STRUCT_MOD_TITLE 550
#define IDC_STRUCT_MOD_ROW_NUMBERS 520
#define IDC_STRUCT_MOD_HEAD_FIRST 521
#define IDC_STRUCT_MOD_HEAD_SECOND 522
#define IDC_STRUCT_MOD_HEAD_THIRD 523
#define IDC_STRUCT_MOD_HEAD_FOURTH 524
#define IDC_STRUCT_MOD_VSCROLL 530
#define IDC_STRUCT_MOD_HSCROLL 531
#define IDC_STRUCT_MOD_HINT 540
// The file area of "StrutturaProcMod": a file dragged from its list onto a
// cell becomes the cell's value.
#define IDC_STRUCT_MOD_FILE_GROUP 344
#define IDC_STRUCT_MOD_FILE_MASK 347
#define IDC_STRUCT_MOD_FILE_KINDS 312
#define IDC_STRUCT_MOD_FILES 310
#define IDC_STRUCT_MOD_FOLDERS 311

// ---- The image field window "ImgModClass": its toolbar (the library's
// strip 1506) and the commands the form sends it. The toolbar and the name
// box share the id IDC_IMAGE_BAR: each is reached by its handle. The
// toolbar's buttons, its strip and their tips are named as data entry's
// (entry_ids.h).
#define IDC_IMAGE_FIRST 1503
#define IDC_IMAGE_STORE_NAME 1504
#define IDC_IMAGE_BAR 1505
#define IDC_IMAGE_SHOW 1506
#define IDC_IMAGE_COUNT 501
#define IDC_IMAGE_VIEW 1507

// ---- The image tools "ModifImgProc": the toolbar (the library's strip 370)
// with its commands, and the view of class "StrumentiImgClass".
#define IDC_MOD_TOOLS_ZOOM_IN 360
#define IDC_MOD_TOOLS_ZOOM_OUT 361
#define IDC_MOD_TOOLS_FLIP_HORIZONTAL 362
#define IDC_MOD_TOOLS_FLIP_VERTICAL 363
#define IDC_MOD_TOOLS_CLOSE 364
#define IDC_MOD_TOOLS_TOOLBAR 365
#define IDC_MOD_TOOLS_VIEW 366
#define IDB_MOD_TOOLS_STRIP 370

// ---- The image name dialogs "NomeImgProc" and "NuovoNomeImgProc": the
// message naming the existing file and the name typed.
#define IDC_IMAGE_NAME_MESSAGE 351
#define IDC_IMAGE_NAME 560
