// Κείμενα των βασικών βιβλιοθηκών: υπηρεσία μηνυμάτων και εξωτερική ταξινόμηση.
#define T_IDS_INPUT_ERROR_RECORD "Λανθασμένη εισαγωγή εγγραφής "
#define T_IDS_IN_PROGRESS "σε εξέλιξη"
#define T_IDS_TEXTS_UPDATED "τα κείμενα ενημερώθηκαν"
#define T_IDS_MERGING_KEYS "συγχώνευση κλειδιών"
#define T_IDS_OUT_OF_MEMORY "Ανεπαρκής μνήμη"
#define T_IDS_CANNOT_OPEN_FILE "Αδύνατο το άνοιγμα του αρχείου "
