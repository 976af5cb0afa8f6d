// The refusals of typed text that the entry form and the modification form
// show alike: the characters that the data files reserve and the messages
// of a refused value.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "tolmeris/entry/value_collection.h"

namespace tolmeris::entry {

// Shows the refusal of a collected value through the message service, in
// the language of `session`: its code with its inserts, the field's name
// standing in for an empty first insert of "E025" and "E022", and the
// resource library's "new line" word (string 159) for a refused line break.
void showRefusal(HGLOBAL session, const Collected& refusal, const std::string& fieldName = {});

// 1 when `text` holds no reserved character (LF, CR, "#", "|", "~", 0x02), else
// "E046" is shown and 0.
int controllaCaratteriRiservati(HGLOBAL session, std::string_view text);

// The same on the text of an editor window, as the field type asks (the
// full-text types 1 and 3 refuse "~" alone); an empty window passes.
int controllaTestoRiservato(HGLOBAL session, HWND editor, int type);

}  // namespace tolmeris::entry
