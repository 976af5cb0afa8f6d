// Κείμενα της δημιουργίας ευρετηρίων: γιατί απορρίπτεται μια εγγραφή.
#define T_IDS_INDEXING_RECORD_ERROR " * σφάλμα εγγραφής "
#define T_IDS_INDEXING_KEY "     κλειδί: "
