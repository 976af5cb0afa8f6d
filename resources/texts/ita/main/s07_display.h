// Visualizzazione dei record: titolo della finestra e interruzione della stampa.
#define T_IDS_RECORD_PREFIX "record "
#define T_ABORT_CAPTION "Tolmeris - Stampa Record"
#define T_ABORT_PRINTING "Stampa di"
#define T_ABORT_CANCEL "Annulla"
