// Ids of the index examiner (altoren.dll): the dialog "SuperUser" and its
// record view.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 11000-11499
// ids kept: 200, 906-907
#pragma once

// ---- The examiner "SuperUser"
#define IDC_EXAM_DATABASE 11000
#define IDC_EXAM_FIELDS 11001
#define IDC_EXAM_TOTAL 11002
#define IDC_EXAM_KEY 11003
#define IDC_EXAM_KEYS 11004
#define IDC_EXAM_FREQUENCIES 11005
#define IDC_EXAM_OCCURRENCES 11006
#define IDC_EXAM_PRINT 11007
#define IDC_EXAM_PREVIOUS 11008
#define IDC_EXAM_NEXT 11009
#define IDC_EXAM_RECORDS 11010
#define IDC_EXAM_FIELDS_LABEL 11011
#define IDC_EXAM_TOTAL_LABEL 11012
// ---- Its record view (a child window made in place of the lists)
#define IDC_EXAM_VIEW 200
#define IDC_EXAM_CLOSE_VIEW 906
#define IDC_EXAM_MODIFY 907
