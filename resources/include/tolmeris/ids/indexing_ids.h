// Ids of the indexing library's dialogs (refolio.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 7500-7999
// ids kept: 1000-1009
#pragma once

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
