// Προβολή εγγραφών: διακοπή της εκτύπωσης.
#define T_ABORT_CAPTION "Tolmeris - Εκτύπωση εγγραφής"
#define T_ABORT_PRINTING "Εκτύπωση του"
#define T_ABORT_CANCEL "Άκυρο"
