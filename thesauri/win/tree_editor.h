// The tree editor of a hierarchical thesaurus: DictProc on "CreaDict" for a
// thesaurus just registered, OpenDict on "OpenDict" for one opened for
// editing.
#pragma once

namespace tolmeris::lexara {

// Opens the current thesaurus for editing ("S018", then the store's opening:
// an edit cut short put back, the older layout converted, the backup held,
// the thesaurus marked) and puts its tree in the library's state. False
// after the failure's message, or when the user gave up waiting.
bool openThesaurusForEditing();

}  // namespace tolmeris::lexara
