// Testi dell'indicizzazione: motivi per cui un record è rifiutato; il dialogo
// di avanzamento e la domanda prima di creare di nuovo un database.
#define T_IDS_INDEXING_RECORD_ERROR " * errore record "
#define T_IDS_INDEXING_KEY "     chiave: "
#define T_INDEXING_CAPTION "Tolmeris - Aggiornamento database"
#define T_INDEXING_RECORDS "Analisi dei record"
#define T_INDEXING_SORT "Ordinamento delle chiavi"
#define T_INDEXING_INDEXES "Aggiornamento degli indici"
#define T_INDEXING_TEXTS "Aggiornamento dei testi"
#define T_INDEXING_CANCEL "Annulla"
#define T_INDEXING_CREATE_QUESTION "La creazione del database cancella tutti i file di quel database. Continuare?"
#define T_INDEXING_YES "Sì"
#define T_INDEXING_NO "No"
