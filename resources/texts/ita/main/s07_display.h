// Visualizzazione dei record: interruzione della stampa.
#define T_ABORT_CAPTION "Tolmeris - Stampa Record"
#define T_ABORT_PRINTING "Stampa di"
#define T_ABORT_CANCEL "Annulla"
