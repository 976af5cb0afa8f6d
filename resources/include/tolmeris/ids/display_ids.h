// Ids of the record display (composition, painting and printing).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 6000-6499
// ids kept: 350-351, 202, 237, 301-310, 344, 346, 366, 186, 399-433, 498, 520-525, 530-531, 536, 225, 549
#pragma once

// ---- Record display: the print abort "AbortDlg"
#define IDC_ABORT_TITLE 350
#define IDC_ABORT_CANCEL 351

// ---- Layouts: page setup "PaginaProc"
#define IDC_PAGE_WIDTH 301
#define IDC_PAGE_HEIGHT 302
#define IDC_PAGE_PORTRAIT 303
#define IDC_PAGE_LANDSCAPE 304
#define IDC_PAGE_DEFAULT 306
#define IDC_PAGE_TOP 307
#define IDC_PAGE_BOTTOM 308
#define IDC_PAGE_LEFT 309
#define IDC_PAGE_RIGHT 310
#define IDC_PAGE_PICTURE 344
// The layout lists: "SelLayout", "StoreLayout" (its edit), "DelLayoutProc", "Caption"
#define IDC_LAYOUT_LIST 419
#define IDC_LAYOUT_NAME 419
#define IDC_LAYOUT_DELETE_LIST 520
#define IDC_LAYOUT_DELETE 536
#define IDC_LAYOUT_HIDDEN_LIST 202
#define IDC_CAPTION_LIST 520
// The print page header "IntestazioneProc"
#define IDC_HEADER_TEXT 498
#define IDC_HEADER_FONT 237

// ---- The layout editor "Layout": the paragraph
#define IDC_LAYED_PARAGRAPH_NUMBER 400
#define IDC_LAYED_HEADER 401
#define IDC_LAYED_AFTER_HEADER 402
#define IDC_LAYED_HEADER_FONT 403
#define IDC_LAYED_DATABASE 404
#define IDC_LAYED_BEFORE 405
#define IDC_LAYED_FIELD_ALIGN 407
#define IDC_LAYED_HEADER_ALIGN 432
#define IDC_LAYED_SAVE_PARAGRAPH 408
#define IDC_LAYED_NEW_PARAGRAPH 409
#define IDC_LAYED_DELETE_PARAGRAPH 410
#define IDC_LAYED_DELETE_PARAGRAPHS 411
#define IDC_LAYED_PARAGRAPH_PREVIOUS 412
#define IDC_LAYED_PARAGRAPH_NEXT 413
#define IDC_LAYED_PARAGRAPH_FIRST 414
#define IDC_LAYED_PARAGRAPH_LAST 415
// ... its field entries
#define IDC_LAYED_ENTRY_NUMBER 416
#define IDC_LAYED_SEPARATOR 418
#define IDC_LAYED_SEPARATOR_FONT 433
#define IDC_LAYED_FIELDS 399
#define IDC_LAYED_VALUE_FONT 425
#define IDC_LAYED_LABEL 419
#define IDC_LAYED_LABEL_FONT 420
#define IDC_LAYED_SAVE_ENTRY 421
#define IDC_LAYED_NEW_ENTRY 422
#define IDC_LAYED_DELETE_ENTRY 423
#define IDC_LAYED_DELETE_ENTRIES 424
#define IDC_LAYED_ENTRY_PREVIOUS 426
#define IDC_LAYED_ENTRY_NEXT 427
#define IDC_LAYED_ENTRY_FIRST 428
#define IDC_LAYED_ENTRY_LAST 429
#define IDC_LAYED_PREVIEW 430
#define IDC_LAYED_PRINT 431
// The alignment "StileProc"
#define IDC_ALIGN_LEFT 520
#define IDC_ALIGN_RIGHT 521
#define IDC_ALIGN_CENTRE 522
// The preview "BozzaWndProc"
#define IDC_PREVIEW_SCROLL 549

// ---- The record list: the field choice "SelCampo" and the list "ListaDoc"
#define IDC_LIST_FIELDS 520
#define IDC_LIST_PLACE 344
#define IDC_LIST_VIEW 520
#define IDC_LIST_SELECT_ALL 346
#define IDC_LIST_FONT 366
#define IDC_LIST_PRINT 186

// ---- The structure field window "StrutturaProc"
#define IDC_STRUCT_TITLE 344
#define IDC_STRUCT_ROW_NUMBERS 520
#define IDC_STRUCT_HEADER_FIRST 521
#define IDC_STRUCT_VSCROLL 530
#define IDC_STRUCT_HSCROLL 531
#define IDC_STRUCT_PRINT 186

// ---- The record list report "StampaReportProc"
#define IDC_REPORT_PRINTER 525
#define IDC_REPORT_GRID 225
#define IDC_REPORT_PAGE_NUMBERS 521
