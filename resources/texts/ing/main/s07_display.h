// Record display: the print abort.
#define T_ABORT_CAPTION "Tolmeris - Print Record"
#define T_ABORT_PRINTING "Printing"
#define T_ABORT_CANCEL "Cancel"
