// Περιήγηση εγγραφών και μετάβαση σε εγγραφή.
#define T_IDS_RECORD_WORD "εγγραφή "
#define T_BROWSE_CAPTION "Περιήγηση βάσης"
// In a menu or button the ampersand makes Μ the access key and isn't itself shown.
#define T_BROWSE_GO_TO "&Μετάβαση..."
#define T_GO_TO_CAPTION "Μετάβαση σε εγγραφή"
#define T_GO_TO_RECORD_NUMBER "Αριθμός εγγραφής:"
#define T_GO_TO_RESULT_POSITION "Εγγραφή αποτελέσματος:"
#define T_GO_TO_CANCEL "Άκυρο"
