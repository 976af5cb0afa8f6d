// Texts of the indexing: why a record is rejected; the progress dialog of a
// run and the question before a database is created anew.
#define T_IDS_INDEXING_RECORD_ERROR " * record error "
#define T_IDS_INDEXING_KEY "     key: "
#define T_INDEXING_CAPTION "Tolmeris - Database indexing"
#define T_INDEXING_RECORDS "Records analysing"
#define T_INDEXING_SORT "Keys sorting"
#define T_INDEXING_INDEXES "Indexes updating"
#define T_INDEXING_TEXTS "Texts updating"
#define T_INDEXING_CANCEL "Cancel"
#define T_INDEXING_CREATE_QUESTION "Creating the database deletes all the files of that database. Do you want to go on?"
#define T_INDEXING_YES "Yes"
#define T_INDEXING_NO "No"
