// Testi delle librerie di base: servizio messaggi e ordinamento esterno.
#define T_IDS_INPUT_ERROR_RECORD "Input errato record "
#define T_IDS_IN_PROGRESS "in corso"
#define T_IDS_TEXTS_UPDATED "testi aggiornati"
#define T_IDS_MERGING_KEYS "merge chiavi"
#define T_IDS_OUT_OF_MEMORY "Memoria insufficiente"
#define T_IDS_CANNOT_OPEN_FILE "Impossibile aprire il file "
