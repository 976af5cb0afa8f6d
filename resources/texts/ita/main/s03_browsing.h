// Scorrimento dei record e finestre "Vai a".
#define T_IDS_RECORD_WORD "record "
#define T_BROWSE_CAPTION "Scorri database"
#define T_BROWSE_GO_TO "&Vai a..."
#define T_GO_TO_CAPTION "Vai al record"
#define T_GO_TO_RECORD_NUMBER "Numero del record:"
#define T_GO_TO_RESULT_POSITION "Record del risultato:"
#define T_GO_TO_CANCEL "Annulla"
