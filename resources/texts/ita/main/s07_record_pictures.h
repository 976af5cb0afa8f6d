// Record pictures: the picture window's buttons.
#define T_IDS_PICTURE_TOOLS "Strumenti"
#define T_IDS_PICTURE_PRINT "Stampa"
