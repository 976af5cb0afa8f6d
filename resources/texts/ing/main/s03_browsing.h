// Record browsing and the go-to dialogs.
#define T_IDS_RECORD_WORD "record "
#define T_BROWSE_CAPTION "Browse database"
#define T_BROWSE_GO_TO "&Go to..."
#define T_GO_TO_CAPTION "Go to record"
#define T_GO_TO_RECORD_NUMBER "Record number:"
#define T_GO_TO_RESULT_POSITION "Record of the result:"
#define T_GO_TO_CANCEL "Cancel"
