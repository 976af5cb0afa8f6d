// Ids of the dictionaries library's dialogs (lexara.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 10000-10499
// ids kept: 186, 201, 300-321, 476, 503, 536, 560, 570
#pragma once

// ---- The list of thesauri "ThesaurusProc"
#define IDC_THS_NEW_NAME 201
#define IDC_THS_LIST 314
#define IDC_THS_NEW 560
#define IDC_THS_ADD 570
#define IDC_THS_OPEN 503
#define IDC_THS_DELETE 536

// ---- A new dictionary "DictNew", "DictAdd"; the list of dictionaries
// "LeggiDizionari", "LeggiDizionariDel"
#define IDC_DICT_NAME 301
#define IDC_DICT_LIST 305
#define IDC_DICT_SYNONYMS 319
#define IDC_DICT_HIERARCHY 320

// ---- The tree editor "CreaDict", "OpenDict"
#define IDC_TREE_NAME 300
#define IDC_TREE_TERM 303
#define IDC_TREE_VIEW 305
#define IDC_TREE_PLACE 308
#define IDC_TREE_ADD 476
#define IDC_TREE_DELETE 317
#define IDC_TREE_OK 321
#define IDC_TREE_PRINT 186
