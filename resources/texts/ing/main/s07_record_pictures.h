// Record pictures: the picture window's buttons.
#define T_IDS_PICTURE_TOOLS "Tools"
#define T_IDS_PICTURE_PRINT "Print"
