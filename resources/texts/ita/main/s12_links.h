// Testi dei collegamenti tra record.
#define T_IDS_DATABASE_INACCESSIBLE "Impossibile accedere ai dati del database."
#define T_IDS_LINK_SET_TOO_LARGE "Impossibile effettuare il collegamento. La sessione selezionata contiene troppi record. "
