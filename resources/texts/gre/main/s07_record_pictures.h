// Record pictures: the picture window's buttons.
#define T_IDS_PICTURE_TOOLS "Εργαλεία"
#define T_IDS_PICTURE_PRINT "Εκτύπωση"
