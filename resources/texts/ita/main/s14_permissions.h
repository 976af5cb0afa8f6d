// Testi dei dialoghi di accesso.
#define T_PERMISSION_CAPTION "Tolmeris - Autorizzazioni"
// Plain ASCII, so the conversion to code page 1252 leaves the bytes as they are.
#define T_PERMISSION_CHOOSE "Selezionare il proprio profilo utente e digitare la password"
#define T_PERMISSION_TYPE "Digitare la password"
#define T_PERMISSION_NAME "Nome"
#define T_PERMISSION_PASSWORD "Password"
#define T_PERMISSION_CANCEL "Annulla"
