// Ids of the folders of text windows (tolmeris.exe): the name dialogs
// "NewSessionName" and "SessionName", the list dialogs "ApriCartella" and
// "CancCartella", the folder choice "SelectSessionDlgProc" and
// "SelectSessionSaveDlgProc" and the progress box "EsportaDlgProc".
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 13500-13999
// ids kept: 101, 305, 344, 350, 365, 536
#pragma once

#define IDC_FOLDER_NAME 101
#define IDC_FOLDER_LIST 365
#define IDC_FOLDER_DELETE 536
// The progress box: what is copied, how far it went, and the command it
// posts itself once it shows.
#define IDC_EXPORT_WHAT 344
#define IDC_EXPORT_COUNT 350
#define IDC_EXPORT_START 305
// Static texts
#define IDC_FOLDER_NAME_LABEL 13500
#define IDC_FOLDER_LIST_LABEL 13501
