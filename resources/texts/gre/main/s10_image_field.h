// The image tools of the modification window.
#define T_MOD_TOOLS_CAPTION "Tolmeris - Εργαλεία εικόνας"
