// Ids of the database maintenance of the main program: the deletion and the
// restore of records, the indexing options, the stop-word list, the export
// and the sort of a result, the reorganisation of the files.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 9000-9499
// ids kept: 7, 11, 12, 108, 137-140, 200-202, 301-302, 307, 342-344, 346, 349, 355-360, 416, 491, 516-517, 519-520, 1000-1002, 1004-1005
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

// ---- Strings of the export's format list
#define IDS_EXPORT_INPUT 9000
#define IDS_EXPORT_DATA_ENTRY 9001
#define IDS_EXPORT_FREE 9002

// ---- "StopWord": the indexing options of a database
#define IDC_OPTIONS_DATABASE 355
#define IDC_OPTIONS_STOPWORDS 356
#define IDC_OPTIONS_SHORT_WORDS 357
#define IDC_OPTIONS_DIGITS 358
#define IDC_OPTIONS_POSITIONS 359
#define IDC_OPTIONS_CODED 360

// ---- "StopwordProc": the system stop-word list
#define IDC_STOPWORD_ADD 200
#define IDC_STOPWORD_REMOVE 201
#define IDC_STOPWORD_LIST 202
#define IDC_STOPWORD_EDIT 301

// ---- "EsportaRecDlgProc": the export's format, separators and records
#define IDC_EXPORT_FORMAT 307
#define IDC_EXPORT_FIELD_SEPARATOR 416
#define IDC_EXPORT_NEW_LINE 491
#define IDC_EXPORT_OTHER 302
#define IDC_EXPORT_RECORD_SEPARATOR 1000
#define IDC_EXPORT_ALL 516
#define IDC_EXPORT_CURRENT 517
#define IDC_EXPORT_SESSION 519

// ---- "SelCampoSort": the field to sort by
#define IDC_SORT_FIELDS 520

// ---- "RistrutturaDlgProc", "RistrutturaIndexDlgProc", "RistrutturaAdjDlgProc",
// "RistrutturaTestiDlgProc": the reorganisation of the files
#define IDS_REORGANISE_CHANGED 7
#define IDS_REORGANISE_TEXTS_LOG 11
#define IDC_REORGANISE_PROGRESS 1000
#define IDC_REORGANISE_USED 1001
#define IDC_REORGANISE_RECLAIMABLE 1002
#define IDC_REORGANISE_ANALYSE 1004
#define IDC_REORGANISE_FIELD 1005
