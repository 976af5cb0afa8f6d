// Texts of the core libraries: message service and external sort.
#define T_IDS_INPUT_ERROR_RECORD "Wrong input record "
#define T_IDS_IN_PROGRESS "in progress"
#define T_IDS_TEXTS_UPDATED "texts updated"
#define T_IDS_MERGING_KEYS "merge keys"
#define T_IDS_OUT_OF_MEMORY "Out of memory"
#define T_IDS_CANNOT_OPEN_FILE "Cannot open the file "
