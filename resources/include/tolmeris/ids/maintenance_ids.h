// Ids of the database maintenance of the main program: the deletion and the
// restore of records.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 9000-9499
// ids kept: 12, 108, 137-140, 342-344, 346, 349, 516-517, 519-520
#pragma once

// ---- Strings
#define IDS_DELETE_CURRENT_QUESTION 12
#define IDS_RESTORE_OPERATION 137
#define IDS_RESTORE_DATE 138
#define IDS_RESTORE_MODIFY 139
#define IDS_RESTORE_DELETE 140

// ---- Deletion: "CancellaRecordProc" (what to delete), "DelRecordProc",
// "DelSessioneProc", "DelRecNumProc" (the questions), "CANC" (a number
// without a record window), "VIS_CANC" (a record's text)
#define IDC_DELETE_ALL 516
#define IDC_DELETE_CURRENT 517
#define IDC_DELETE_BY_NUMBER 519
#define IDC_DELETE_NUMBER 108
#define IDC_DELETE_QUESTION 344
#define IDC_DELETE_YES_ALL 346
#define IDC_DELETE_NO 349
#define IDC_DELETE_VIEW 342
#define IDC_CANC_NUMBER 343
#define IDC_VIS_TEXT 342

// ---- Restore: "RestoreRecord", "RestoreDoc" (the record), "RestoreList"
// (its versions), "VisRestore" (a version's text, IDC_VIS_TEXT)
#define IDC_RESTORE_CURRENT 517
#define IDC_RESTORE_BY_NUMBER 519
#define IDC_RESTORE_NUMBER 343
#define IDC_RESTORE_DOC_NUMBER 344
#define IDC_RESTORE_PLACEHOLDER 344
#define IDC_RESTORE_LIST 520
#define IDC_RESTORE_VIEW 342
