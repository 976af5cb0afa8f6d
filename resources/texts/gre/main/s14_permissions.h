// Κείμενα των διαλόγων πρόσβασης.
#define T_PERMISSION_CAPTION "Tolmeris - Εξουσιοδοτήσεις"
// Kept here as UTF-8; every character must exist in code page 1253, or convertTexts reports it.
#define T_PERMISSION_CHOOSE "Επιλέξτε το προφίλ χρήστη σας και πληκτρολογήστε τον κωδικό"
#define T_PERMISSION_TYPE "Πληκτρολογήστε τον κωδικό"
#define T_PERMISSION_NAME "Όνομα"
#define T_PERMISSION_PASSWORD "Κωδικός"
#define T_PERMISSION_CANCEL "Άκυρο"
