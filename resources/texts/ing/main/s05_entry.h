// Pop-up menu of the boxes in the input form design.
#define T_MENU_CELLS "Boxes"
#define T_CELL_ALIGN_LEFT "Align &left"
#define T_CELL_ALIGN_RIGHT "Align &right"
#define T_CELL_ALIGN_TOP "Align &top"
#define T_CELL_ALIGN_BOTTOM "Align &bottom"
#define T_CELL_PROPERTIES "&Properties"
