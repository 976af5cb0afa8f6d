// Ids of the data-entry library (vessin.dll): the entry dialog, its toolbar
// and the tooltips of the entry and form-design toolbars.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 8500-8999
// ids kept: 3, 106-110, 112-127, 159, 201-203, 208-209, 239-242, 284, 289-291, 309, 310-312, 317, 344, 347, 351, 360-367, 411-417, 419, 458, 470-474, 476, 480-481, 490-492, 495-501, 520-524, 530-531, 540, 550, 560, 1220-1221, 1227-1228, 1305-1309, 1414-1417, 1420-1427, 1500-1508
#pragma once

// ---- The entry dialog "DataEntryProc": its toolbar (a child of the dialog,
// made by the library with the library's own strip 1308), the toolbar's
// label and record counter, and the drop list of a table field.
#define IDC_ENTRY_TOOLBAR 1307
#define IDB_ENTRY_TOOLBAR 1308
#define IDC_ENTRY_RECORD_LABEL 344
#define IDC_ENTRY_COUNTER 501
#define IDC_ENTRY_DROP_LIST 411

// ---- The form designer "DataEntryPosProc": its toolbar (IDC_ENTRY_TOOLBAR,
// with the library's own strip 1309), and the properties of a box
// ("ProprietaCasella": name, type, length and code shown, its place and size
// typed).
#define IDB_DESIGN_TOOLBAR 1309
#define CMD_DESIGN_COLOUR 289
#define CMD_DESIGN_FONT 290
#define CMD_DESIGN_GRID 291
#define IDC_CELL_NAME 520
#define IDC_CELL_TYPE 521
#define IDC_CELL_LENGTH 522
#define IDC_CELL_CODE 523
#define IDC_CELL_LEFT 239
#define IDC_CELL_WIDTH 240
#define IDC_CELL_TOP 241
#define IDC_CELL_HEIGHT 242

// Commands of the entry toolbar and of the entry window.
#define CMD_ENTRY_PRINT 284
#define CMD_ENTRY_PREVIOUS 1220
#define CMD_ENTRY_NEXT 1221
#define CMD_ENTRY_SAVE 1227
#define CMD_ENTRY_INDEX 1228
#define CMD_ENTRY_DELETE 1305
#define CMD_ENTRY_GO_TO 1306

// Tooltips of the entry toolbar (112-120) and of the form designer's
// buttons (121-127), and the word that names a line break in "E046".
#define IDS_TIP_ENTRY_PREVIOUS 112
#define IDS_TIP_ENTRY_NEXT 113
#define IDS_TIP_ENTRY_GO_TO 114
#define IDS_TIP_ENTRY_SAVE 115
#define IDS_TIP_ENTRY_INDEX 116
#define IDS_TIP_ENTRY_DELETE 117
#define IDS_TIP_ENTRY_SELECT_SCANNER 118
#define IDS_TIP_ENTRY_SCAN 119
#define IDS_TIP_ENTRY_PRINT 120
#define IDS_TIP_DESIGN_COLOUR 121
#define IDS_TIP_DESIGN_FONT 122
#define IDS_TIP_DESIGN_GRID 123
#define IDS_TIP_DESIGN_ALIGN_LEFT 124
#define IDS_TIP_DESIGN_ALIGN_RIGHT 125
#define IDS_TIP_DESIGN_ALIGN_TOP 126
#define IDS_TIP_DESIGN_ALIGN_BOTTOM 127
#define IDS_NEW_LINE 159

// The list of the fields that break their rules ("ErrorBox": the count
// above the list, the button that closes it) and the record number of the
// go-to box ("VaiEntry").
#define IDC_ENTRY_ERROR_OK 3
#define IDC_ENTRY_ERROR_LIST 201
#define IDC_ENTRY_ERROR_COUNT 203
#define IDC_ENTRY_GO_TO_NUMBER 550

// The entry settings: the fields that propose the previous record's value
// ("Duplica"), the defaults and help texts ("Default", "MessaggiEntry": the
// database's name, the fields, the text, store and remove), the question
// before a default is replaced ("ChangeDef": its text; Replace is IDOK).
#define IDC_ENTRY_SETTINGS_FIELDS 309
#define IDC_ENTRY_SETTINGS_DATABASE 344
#define IDC_ENTRY_SETTINGS_FIELD_LIST 201
#define IDC_ENTRY_SETTINGS_TEXT 550
#define IDC_ENTRY_SETTINGS_STORE 500
#define IDC_ENTRY_SETTINGS_REMOVE 501
#define IDC_ENTRY_SETTINGS_QUESTION 344

// ---- The value dialogs of the fields that are not typed into.
// The law-reference dialog "Rif_Norm": the act type list, the region or
// ministry with its label, the date, number, article and sub-article with
// their labels, the field's references, store and remove.
#define IDC_RIF_TYPE 411
#define IDC_RIF_PLACE 1414
#define IDC_RIF_PLACE_LABEL 344
#define IDC_RIF_DAY 414
#define IDC_RIF_MONTH 413
#define IDC_RIF_YEAR 412
#define IDC_RIF_NUMBER 416
#define IDC_RIF_NUMBER_LABEL 1415
#define IDC_RIF_ARTICLE 415
#define IDC_RIF_ARTICLE_LABEL 1416
#define IDC_RIF_SUB_ARTICLE 417
#define IDC_RIF_SUB_ARTICLE_LABEL 1417
#define IDC_RIF_VALUES 202
#define IDC_RIF_STORE 480
#define IDC_RIF_REMOVE 458
// The normative-link dialog "LinkNormProc": the active circular (day,
// month, year, protocol), the relation, the passive circular, insert and
// the list of links.
#define IDC_NORM_DAY 414
#define IDC_NORM_MONTH 413
#define IDC_NORM_YEAR 412
#define IDC_NORM_PROTOCOL 419
#define IDC_NORM_REPEALS 1424
#define IDC_NORM_MODIFIES 1425
#define IDC_NORM_CITES 1426
#define IDC_NORM_REPLACES 1427
#define IDC_NORM_PASSIVE_DAY 1422
#define IDC_NORM_PASSIVE_MONTH 1421
#define IDC_NORM_PASSIVE_YEAR 1420
#define IDC_NORM_PASSIVE_PROTOCOL 1423
#define IDC_NORM_INSERT 480
#define IDC_NORM_LIST 411
// The lists "ListaLinkProc" and "ListProc": heading, values, remove.
#define IDC_VALUE_LIST_HEADING 344
#define IDC_VALUE_LIST 520
#define IDC_VALUE_LIST_REMOVE 458
// The numeric range dialog "RangeProc": the field's name and the bounds.
#define IDC_ENTRY_RANGE_NAME 520
#define IDC_ENTRY_RANGE_LOWER 521
#define IDC_ENTRY_RANGE_UPPER 522
// The thesaurus dialog "DizionarioProcEntry": the field's name, the frame the
// tree takes the place of, the tree, the chosen term's path, insert, the
// chosen values and remove.
#define IDC_THES_NAME 470
#define IDC_THES_PATH 471
#define IDC_THES_FRAME 472
#define IDC_THES_TREE 474
#define IDC_THES_INSERT 476
#define IDC_THES_VALUES 481
#define IDC_THES_REMOVE 317
// The grid of a structure field "STRUTTURAPROCENTRY" (and its view
// "StrutturaProcVis"): the title, the row numbers' head, the first of the
// four column heads (521-524), whose size is a cell's; the scroll bars made
// at run time; the hint. The record window's grid has the same numbers.
// Data entry's grid shows its document list's pattern in 540 and makes the
// list (310) and its hidden work list (311) in the place of frame 347.
#define IDC_ENTRY_STRUCT_TITLE 550
#define IDC_ENTRY_STRUCT_ROW_NUMBERS 520
#define IDC_ENTRY_STRUCT_HEAD_FIRST 521
#define IDC_ENTRY_STRUCT_HEAD_SECOND 522
#define IDC_ENTRY_STRUCT_HEAD_THIRD 523
#define IDC_ENTRY_STRUCT_HEAD_FOURTH 524
#define IDC_ENTRY_STRUCT_VSCROLL 530
#define IDC_ENTRY_STRUCT_HSCROLL 531
#define IDC_ENTRY_STRUCT_HINT 8501
#define IDC_ENTRY_STRUCT_PATTERN 540
// The grid's file area, where its template has one: a file dragged from the
// file list onto a cell becomes the cell's value.
#define IDC_ENTRY_STRUCT_FILE_GROUP 344
#define IDC_ENTRY_STRUCT_FILE_MASK 347
#define IDC_ENTRY_STRUCT_FILE_KINDS 312
#define IDC_ENTRY_STRUCT_FILES 310
#define IDC_ENTRY_STRUCT_FOLDERS 311

// ---- The options of a print run "StampaProc": the range (all, the current
// record, from-to with its two numbers), a page break or blank lines (their
// count) between records, the record number and field names printed or not,
// characters per line, lines between fields.
#define IDC_ENTRY_PRINT_ALL 490
#define IDC_ENTRY_PRINT_CURRENT 491
#define IDC_ENTRY_PRINT_FROM_TO 492
#define IDC_ENTRY_PRINT_FROM 208
#define IDC_ENTRY_PRINT_TO 209
#define IDC_ENTRY_PRINT_PAGE_BREAK 498
#define IDC_ENTRY_PRINT_BLANK_LINES 499
#define IDC_ENTRY_PRINT_LINE_COUNT 500
#define IDC_ENTRY_PRINT_NUMBER 501
#define IDC_ENTRY_PRINT_NAMES 495
#define IDC_ENTRY_PRINT_CHARS 496
#define IDC_ENTRY_PRINT_BETWEEN 497

// ---- The image field of the form ("ImgEntryClass"): its toolbar (the
// library's own strip 1506), the picture counter on the toolbar, the
// toolbar's commands and tooltips, and the commands the form sends it.
#define IDC_IMAGE_TOOLBAR 1505
#define IDB_IMAGE_STRIP 1506
#define IDC_IMAGE_COUNTER 501
#define IDC_IMAGE_PREVIOUS 1500
#define IDC_IMAGE_NEXT 1501
#define IDC_IMAGE_TOOLS 1502
#define IDC_IMAGE_SHOW_FIRST 1503
#define IDC_IMAGE_STORE 1504
#define IDC_IMAGE_DELETE 1507
#define IDC_IMAGE_SPECIMENS 1508
#define IDS_TIP_IMAGE_PREVIOUS 106
#define IDS_TIP_IMAGE_NEXT 107
#define IDS_TIP_IMAGE_DELETE 108
#define IDS_TIP_IMAGE_TOOLS 109
#define IDS_TIP_IMAGE_SPECIMENS 110
// The image tools "EditImgProcEntry": the toolbar (the library's own strip
// 366), its commands and the view.
#define IDC_IMAGE_TOOLS_TOOLBAR 365
#define IDB_IMAGE_TOOLS_STRIP 366
#define IDC_IMAGE_ZOOM_IN 360
#define IDC_IMAGE_ZOOM_OUT 361
#define IDC_IMAGE_FLIP_X 362
#define IDC_IMAGE_FLIP_Y 363
#define IDC_IMAGE_TOOLS_CLOSE 364
#define IDC_IMAGE_TOOLS_VIEW 367
// The name of a new picture ("NomeImgProc") and the name of one whose file
// exists ("NuovoNomeImgProc": the existing name above).
#define IDC_IMAGE_NEW_NAME 560
#define IDC_IMAGE_OLD_NAME 351
