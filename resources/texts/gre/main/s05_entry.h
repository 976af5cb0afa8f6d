// Αναδυόμενο μενού των πλαισίων στη σχεδίαση της φόρμας εισαγωγής.
#define T_MENU_CELLS "Πλαίσια"
#define T_CELL_ALIGN_LEFT "Στοίχιση &αριστερά"
#define T_CELL_ALIGN_RIGHT "Στοίχιση &δεξιά"
#define T_CELL_ALIGN_TOP "Στοίχιση &επάνω"
#define T_CELL_ALIGN_BOTTOM "Στοίχιση &κάτω"
#define T_CELL_PROPERTIES "&Ιδιότητες"
