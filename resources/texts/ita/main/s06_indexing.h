// Testi dell'indicizzazione: motivi per cui un record è rifiutato.
#define T_IDS_INDEXING_RECORD_ERROR " * errore record "
#define T_IDS_INDEXING_KEY "     chiave: "
