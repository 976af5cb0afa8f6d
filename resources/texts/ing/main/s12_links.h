// Texts of the links between records.
#define T_IDS_DATABASE_INACCESSIBLE "Cannot access the data of the database."
#define T_IDS_LINK_SET_TOO_LARGE "Cannot make the link. The selected session holds too many records. "
