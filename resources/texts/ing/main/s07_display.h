// Record display: the window title and the print abort.
#define T_IDS_RECORD_PREFIX "record "
#define T_ABORT_CAPTION "Tolmeris - Print Record"
#define T_ABORT_PRINTING "Printing"
#define T_ABORT_CANCEL "Cancel"
