// Texts of the modification window and of the numeric range dialog.
#define T_MODIFY_CAPTION "Tolmeris - Modify record"
#define T_RANGE_CAPTION "Numeric range"
#define T_RANGE_LOWER "From"
#define T_RANGE_UPPER "To"
#define T_RANGE_CANCEL "Cancel"
#define T_IDS_TIP_ACTIVATE_IMAGE_DEVICE "Activate image device"
#define T_IDS_TIP_SELECT_IMAGE_DEVICE "Select image device"
#define T_IDS_TIP_PRINT_RECORD "Print record"
