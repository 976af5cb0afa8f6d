// Κείμενα της δημιουργίας ευρετηρίων: γιατί απορρίπτεται μια εγγραφή· ο
// διάλογος προόδου και η ερώτηση πριν δημιουργηθεί ξανά μια βάση δεδομένων.
#define T_IDS_INDEXING_RECORD_ERROR " * σφάλμα εγγραφής "
#define T_IDS_INDEXING_KEY "     κλειδί: "
#define T_INDEXING_CAPTION "Tolmeris - Ενημέρωση βάσης δεδομένων"
#define T_INDEXING_RECORDS "Ανάλυση εγγραφών"
#define T_INDEXING_SORT "Ταξινόμηση κλειδιών"
#define T_INDEXING_INDEXES "Ενημέρωση ευρετηρίων"
#define T_INDEXING_TEXTS "Ενημέρωση κειμένων"
#define T_INDEXING_CANCEL "Άκυρο"
#define T_INDEXING_CREATE_QUESTION "Η δημιουργία της βάσης δεδομένων διαγράφει όλα τα αρχεία της. Να συνεχιστεί;"
#define T_INDEXING_YES "Ναι"
#define T_INDEXING_NO "Όχι"
