// Testi della finestra di modifica e del dialogo degli intervalli numerici.
#define T_MODIFY_CAPTION "Tolmeris - Modifica record"
#define T_RANGE_CAPTION "Intervallo numerico"
#define T_RANGE_LOWER "Dal valore"
#define T_RANGE_UPPER "Al valore"
#define T_RANGE_CANCEL "Annulla"
#define T_IDS_TIP_ACTIVATE_IMAGE_DEVICE "Attiva periferica grafica"
#define T_IDS_TIP_SELECT_IMAGE_DEVICE "Seleziona periferica grafica"
#define T_IDS_TIP_PRINT_RECORD "Stampa record"
