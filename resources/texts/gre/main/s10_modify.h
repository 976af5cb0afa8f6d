// Κείμενα του παραθύρου τροποποίησης και του διαλόγου αριθμητικών διαστημάτων.
#define T_MODIFY_CAPTION "Tolmeris - Τροποποίηση εγγραφής"
#define T_RANGE_CAPTION "Αριθμητικό διάστημα"
#define T_RANGE_LOWER "Από"
#define T_RANGE_UPPER "Έως"
#define T_RANGE_CANCEL "Άκυρο"
#define T_IDS_TIP_ACTIVATE_IMAGE_DEVICE "Ενεργοποίηση συσκευής εικόνας"
#define T_IDS_TIP_SELECT_IMAGE_DEVICE "Επιλογή συσκευής εικόνας"
#define T_IDS_TIP_PRINT_RECORD "Εκτύπωση εγγραφής"
