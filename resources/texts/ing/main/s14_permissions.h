// Texts of the login dialogs.
#define T_PERMISSION_CAPTION "Tolmeris - Authorisations"
// Asks for both profile and password, whereas T_PERMISSION_TYPE asks for the password alone.
#define T_PERMISSION_CHOOSE "Select your user profile and type the password"
#define T_PERMISSION_TYPE "Type the password"
#define T_PERMISSION_NAME "Name"
#define T_PERMISSION_PASSWORD "Password"
#define T_PERMISSION_CANCEL "Cancel"
