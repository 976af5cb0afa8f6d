// The code page of the open database's texts, and the fonts that draw them:
// the record window and its printing, the entry and modification forms show
// a database's texts in the code page they were written in, whatever the
// program's language.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::win {

// 1252 or 1253: what the database's own texts tell (text_code_page.h), and
// where they do not tell, the code page of the program's language. Worked
// out once for each database and definition, then kept for the run.
int databaseCodePage(HGLOBAL session);

// The character set of the fonts that draw the open database's texts.
uint8_t databaseCharSet(HGLOBAL session);

// The font of `font`, drawing in the character set that it asks for. A face
// that exists only in another set (a bitmap face made for one code page, as
// the layouts' default face is on a system of the other page) would draw the
// bytes as that page's letters: a face of the same family that has the set
// takes its place.
HFONT createFontInItsSet(LOGFONTA font);

// The font of `font` for the open database's texts: a Western, Greek or
// default character set becomes the database's, as createFontInItsSet makes it.
HFONT createDatabaseFont(HGLOBAL session, LOGFONTA font);

// The value editors' texts. A rich edit keeps its text in Unicode and turns
// the bytes given to it through the program's code page, so the Italian
// letters of a database would come back as Greek ones in the Greek program
// (and the other way round): these set and read a rich edit's text through
// the database's code page instead. Other controls, and a database in the
// program's own code page, go the usual way. A typed character that the
// database's code page lacks is not turned into '?': the text is then read
// through the program's code page, as every text was before.
void setDatabaseText(HWND control, int codePage, std::string_view bytes);
std::string databaseText(HWND control, int codePage);

// The same, in the code page of the open database.
void setDatabaseText(HWND control, HGLOBAL session, std::string_view bytes);
std::string databaseText(HWND control, HGLOBAL session);

}  // namespace tolmeris::win
