// String ids of the main program's sets (pelith, sanvith, morvith) that
// several libraries share.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 5000-5499
// ids kept: 1-181
#pragma once

// ---- Strings of the main-program sets (pelith, sanvith, morvith)
// Messages of the libraries' own (1-72)
#define IDS_INPUT_ERROR_RECORD 1
#define IDS_IN_PROGRESS 2
#define IDS_TEXTS_UPDATED 3
#define IDS_MERGING_KEYS 4
#define IDS_OUT_OF_MEMORY 5
#define IDS_CANNOT_OPEN_FILE 6
#define IDS_SAVE_FOLDER_QUESTION 9
#define IDS_COPY_PREFIX 15
#define IDS_FOLDER_PREFIX 16
#define IDS_RECORD_WORD 13
#define IDS_SESSION_PREFIX 17
#define IDS_DEFINITION_TITLE 18
#define IDS_FIELD_HEADING 19
#define IDS_CHECK_LENGTH_EXCEEDED 20
#define IDS_CHECK_IN_CONDITION 21
#define IDS_CHECK_IN_CONTROL 22
#define IDS_CHECK_GREATER_THAN 23
#define IDS_CHECK_LESS_THAN 24
#define IDS_CHECK_BETWEEN 25
#define IDS_CHECK_EQUAL_TO 26
#define IDS_CHECK_UNIQUE_KEY 27
#define IDS_CHECK_WRONG_CONTENT 28
#define IDS_CHECK_LETTERS 29
#define IDS_CHECK_DIGITS 30
#define IDS_CHECK_VALUE_REFUSED 31
#define IDS_PRINT_DATABASE 32
#define IDS_PRINT_CODE 33
#define IDS_PRINT_FIELD_NAME 34
#define IDS_PRINT_SUBFIELD_NAME 35
#define IDS_PRINT_TYPE 36
#define IDS_PRINT_LENGTH 37
#define IDS_PRINT_INDEXED 38
#define IDS_PRINT_SPAN_TEXT 39
#define IDS_PRINT_REQUIRED 40
#define IDS_PRINT_NO_DUPLICATES 41
#define IDS_PRINT_YES 42
#define IDS_PRINT_NO 43
#define IDS_KEY_LIST_BUTTON 44
#define IDS_WAIT_RUNNING 45
#define IDS_INDEXING_RECORD_ERROR 49
#define IDS_INDEXING_KEY 72
// Tooltips of the toolbar buttons (73-130)
#define IDS_TIP_ZOOM_IN 73
#define IDS_TIP_ZOOM_OUT 74
#define IDS_TIP_FLIP_HORIZONTAL 75
#define IDS_TIP_CLOSE_TOOLS 76
#define IDS_TIP_QUERY 77
#define IDS_TIP_SEARCH_PROFILE 78
#define IDS_TIP_RECORD_LIST 79
#define IDS_TIP_SORT_RECORDS 80
#define IDS_TIP_SET_LINKS 81
#define IDS_TIP_PRINT 82
#define IDS_TIP_OPEN_FOLDER 84
#define IDS_TIP_SAVE_FOLDER 85
#define IDS_TIP_CUT 86
#define IDS_TIP_COPY 87
#define IDS_TIP_PASTE 88
#define IDS_TIP_COPY_SPECIAL 89
#define IDS_TIP_MODIFY_LAYOUT 90
#define IDS_TIP_INPUT_FORM_DESIGN 91
#define IDS_TIP_DELETE_RECORD 92
#define IDS_TIP_MODIFY_RECORD 93
#define IDS_TIP_IMPORT 94
#define IDS_TIP_NEW_RECORD 95
#define IDS_TIP_EXAMINE_DATABASE 96
#define IDS_TIP_DATABASE_INFORMATION 97
#define IDS_TIP_FIRST_RECORD 99
#define IDS_TIP_PREVIOUS_RECORD 100
#define IDS_TIP_NEXT_RECORD 101
#define IDS_TIP_LAST_RECORD 102
#define IDS_TIP_GO_TO_RECORD 103
#define IDS_TIP_IMAGE 104
#define IDS_TIP_RECORD_LINKS 105
#define IDS_TIP_PREVIOUS_IMAGE 106
#define IDS_TIP_NEXT_IMAGE 107
#define IDS_TIP_DELETE_IMAGE 108
#define IDS_TIP_IMAGE_TOOLS 109
#define IDS_TIP_IMAGE_SPECIMENS 110
#define IDS_TIP_FLIP_VERTICAL 111
#define IDS_TIP_OPEN_DATABASE 130
// Other texts (131-162)
#define IDS_DUPLICATE_KEYS 131
#define IDS_LINK_FILE_MISSING 132
#define IDS_LINK_FILE_CHOOSE_AGAIN 133
#define IDS_RESULT_DATA_INACCESSIBLE 134
#define IDS_RESULT_DATABASE_EMPTY 135
#define IDS_DATABASE_INACCESSIBLE 136
#define IDS_PICTURE_TOOLS 141
#define IDS_NEW_FOLDER_ENTRY 145
#define IDS_PICTURE_PRINT 146
#define IDS_EXAMINER_MODIFY 148
#define IDS_EXAMINER_CLOSE 149
#define IDS_LINK_SET_TOO_LARGE 150
#define IDS_EXAMINER_FREQUENCY 151
#define IDS_EXAMINER_OCCURRENCE 152
#define IDS_TIP_DUPLICATE_RECORD 153
#define IDS_FREE 162
// Field types "NN name" from 163: 19 in the Italian set, 18 in the others
#define IDS_FIRST_FIELD_TYPE 163

// ---- Layouts: the page header question, the title bar's record number and the preview's sample texts
#define IDS_HEADER_ALL_LAYOUTS 10
#define IDS_RECORD_NUMBER_TITLE 147
#define IDS_SAMPLE_TEXT 154
#define IDS_SAMPLE_FULL_TEXT 155
#define IDS_SAMPLE_STRUCTURE 156
#define IDS_SAMPLE_OLE 157
// The record list report: the columns are wider than the page
#define IDS_LIST_TOO_WIDE 158
