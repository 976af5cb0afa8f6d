// Menu a comparsa delle caselle nella composizione della maschera.
#define T_MENU_CELLS "Caselle"
#define T_CELL_ALIGN_LEFT "Allineamento a &sinistra"
#define T_CELL_ALIGN_RIGHT "Allineamento a &destra"
#define T_CELL_ALIGN_TOP "Allineamento in &alto"
#define T_CELL_ALIGN_BOTTOM "Allineamento in &basso"
#define T_CELL_PROPERTIES "&Proprietà"
