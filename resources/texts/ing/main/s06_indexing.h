// Texts of the indexing: why a record is rejected.
#define T_IDS_INDEXING_RECORD_ERROR " * record error "
#define T_IDS_INDEXING_KEY "     key: "
