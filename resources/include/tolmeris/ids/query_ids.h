// Ids of the query library's dialogs (ascora.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 8000-8499
// ids kept: 203-204, 300-331, 341, 344-348, 360, 411-417, 419, 430, 432-433, 470-474, 520, 530-532, 536-539, 543, 549-550, 1414-1417, 1503-1505
#pragma once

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

// ---- The key list "GetListaChiaviQuery" (the list box 532 is made by the
// library in the place of 344; the paging buttons 432, 433 when the list
// fills a page).
#define IDC_KL_PLACE 344
#define IDC_KL_SEARCH 347
#define IDC_KL_PREVIOUS 432
#define IDC_KL_NEXT 433
#define IDC_KL_NAME 530
#define IDC_KL_COUNT 531
#define IDC_KL_LIST 532

// ---- The alternative keys "OrChiavi" (360 drawn by the library).
#define IDC_OC_SPAN 323
#define IDC_OC_EXTENDED_SPAN 331
#define IDC_OC_KEY 344
#define IDC_OC_ADD 360
#define IDC_OC_FIELDS 520
#define IDC_OC_REMOVE 536
#define IDC_OC_LINES 537
#define IDC_OC_REMOVE_ALL 538
#define IDC_OC_KEY_LIST 539

// ---- The synonyms "SinProc" (302, 430, 327 drawn by the library).
#define IDC_SIN_WORD 203
#define IDC_SIN_CHOSEN 204
#define IDC_SIN_DICTIONARIES 301
#define IDC_SIN_ADD 302
#define IDC_SIN_WORDS 315
#define IDC_SIN_CLEAR 327
#define IDC_SIN_REMOVE 430

// ---- The dictionary tree "DictQuery" and the hierarchies "GERPROC" (the tree
// view 474 is made by the library in the place of 344).
#define IDC_GER_THESAURI 301
#define IDC_DT_PLACE 344
#define IDC_DT_NAME 470
#define IDC_DT_PATH 471
#define IDC_DT_TREE 474

// ---- The law reference "RifNormProc": act kinds, body (regions or
// ministries) with its label, date, number, article and sub-article.
#define IDC_RN_KINDS 411
#define IDC_RN_YEAR 412
#define IDC_RN_MONTH 413
#define IDC_RN_DAY 414
#define IDC_RN_ARTICLE 415
#define IDC_RN_NUMBER 416
#define IDC_RN_SUBARTICLE 417
#define IDC_RN_BODY_LABEL 344
#define IDC_RN_BODY 1414
#define IDC_RN_NUMBER_LABEL 1415
#define IDC_RN_ARTICLE_LABEL 1416
#define IDC_RN_SUBARTICLE_LABEL 1417

// ---- The normative link "LinkNormQuery" of a bank circular.
#define IDC_LN_YEAR 412
#define IDC_LN_MONTH 413
#define IDC_LN_DAY 414
#define IDC_LN_PROTOCOL 419

// ---- The proximity dialogs "AdjProc" and "NearProc".
#define IDC_PX_DISTANCE 341
#define IDC_PX_WORDS 344

// ---- The structure field "StrutturaQuery" (the edit 543 and the scroll bar
// 549 are made by the library) and the date "DataQuery".
#define IDC_SQ_SPAN_HEADER 323
#define IDC_SQ_NAME 344
#define IDC_SQ_NAME_HEADER 347
#define IDC_SQ_VALUE_HEADER 348
#define IDC_SQ_GRID 8000
#define IDC_SQ_EDIT 543
#define IDC_SQ_SCROLL 549
#define IDC_SQ_KEYS 550
#define IDC_DQ_YEAR 412
#define IDC_DQ_MONTH 413
#define IDC_DQ_DAY 414
