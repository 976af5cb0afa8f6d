// Ids of the dictionaries library's dialogs (lexara.dll), and of the main
// program's thesauri association "ImpThesProc", which lexara carries.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 10000-10499
// ids kept: 105-109, 127, 186, 200-206, 300-321, 327, 430, 455, 476, 503, 521, 525, 527, 536, 560, 570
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

// ---- The synonym editor "thsDefin" (the list of synonym dictionaries
// "SinonimiProc" has the ids of "ThesaurusProc")
#define IDC_SYN_NEW_GROUP 200
#define IDC_SYN_REMOVE_GROUP 201
#define IDC_SYN_REPLACE 202
#define IDC_SYN_WORD 203
#define IDC_SYN_GROUP 204
#define IDC_SYN_WORDS 205
#define IDC_SYN_PRINT 206
#define IDC_SYN_INSERT 302
#define IDC_SYN_CLEAR 327
#define IDC_SYN_DELETE 430

// ---- The choice of a table field "SceltaTabBox2"
#define IDC_TAB_DATABASE_LABEL 105
#define IDC_TAB_FIELDS_LABEL 107
#define IDC_TAB_FIELDS 108
#define IDC_TAB_DATABASES 527

// ---- A table dictionary "DizioBox"
#define IDC_DIZ_FIELD 105
#define IDC_DIZ_VALUES 106
#define IDC_DIZ_DATABASE 107
#define IDC_DIZ_DELETE 109
#define IDC_DIZ_ADD 200
#define IDC_DIZ_REMOVE 201
#define IDC_DIZ_PRINT 206
#define IDC_DIZ_VALUE 301

// ---- The settings of a thesaurus print "StampaDizioProc"
#define IDC_PRN_NUMBERS 521
#define IDC_PRN_PRINTERS 525

// ---- The thesauri of each database "ImpThesProc"
#define IDC_ATT_ATTACH 127
#define IDC_ATT_SYNONYMS 200
#define IDC_ATT_HIERARCHY 201
#define IDC_ATT_CLEAR 202
#define IDC_ATT_DATABASES 455
#define IDC_ATT_THESAURI 527
