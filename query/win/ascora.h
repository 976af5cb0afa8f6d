// The query library ascora: its state while its dialog runs, and the parts
// of the dialog that live in their own files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "query_run.h"
#include "query_texts.h"
#include "term_encoding.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/query_services.h"
#include "tolmeris/synonym_index.h"

// The exports.
extern "C" {
LONG WINAPI queryLibera(HWND owner, HGLOBAL session, RaffinaRicerca* runMode, CercaInFinestra* windowRequest,
                        FinestraUsata* windowMark, HWND recordWindow);
INT_PTR WINAPI QueryLiberaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI ClasseNumericaWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI GetListaChiavi(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI OrChiaviProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI SinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI DictQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI GerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI disegnaBottone(HWND dialog, LONG unused, int id);
void WINAPI disegnaBottoneItem(HWND dialog, const DRAWITEMSTRUCT* item, int id);
INT_PTR WINAPI GetListaChiaviSpec(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI AdjProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI NearProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI LinkNormQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI StrutturaQuery(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR WINAPI DataQueryStruct(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

namespace tolmeris::ascora {

// The module, kept by the library's entry routine.
extern HINSTANCE module;

inline constexpr char kKeyClass[] = "KeyClass";
inline constexpr char kNumericClass[] = "ClasseNumerica";

// The law-reference dialog (act_dialogs.cpp); it ends with a text block
// holding CODE=key, or 0.
INT_PTR CALLBACK RifNormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Private messages that ask for the dialogs of some field types.
inline constexpr UINT kAskDictionary = 1026;
inline constexpr UINT kAskStructure = 1028;
inline constexpr UINT kAskNormativeLink = 1029;
inline constexpr UINT kKeyListFileMissing = 1030;
inline constexpr UINT kAskLawReference = 1033;
inline constexpr UINT kNoFieldForAlternativeKeys = 273;

// Controls of the value panel, children of the key window.
inline constexpr int kValueEdit = 332;
inline constexpr int kDayEdit = 1500;
inline constexpr int kMonthEdit = 1501;
inline constexpr int kYearEdit = 1502;
inline constexpr int kLowerBound = 521;
inline constexpr int kUpperBound = 522;
// The years with their era, made on the dialog itself.
inline constexpr int kFirstYear = 208;
inline constexpr int kSecondYear = 209;
inline constexpr int kFirstBeforeChrist = 304;
inline constexpr int kFirstAfterChrist = 305;
inline constexpr int kSecondBeforeChrist = 306;
inline constexpr int kSecondAfterChrist = 307;
inline constexpr int kYearsBetween = 210;

// The dictionaries of the dialog: the synonym dictionary and the thesaurus
// that locths.ths attaches to the database, and the field their dialogs
// work on.
struct DictionaryContext {
  std::string fieldCode;
  std::string synonymName;  // as tabdict.ths names it
  std::string synonymFile;  // its file in the system folder
  std::string synonymBytes;
  thesaurus::SynonymIndex synonymIndex;
  bool synonyms = false;       // a synonym dictionary is loaded
  HGLOBAL thesaurus = nullptr;  // the Dizionario of leggiDict
  std::string thesaurusName;
};

// The parameter of the key list "GetListaChiaviQuery".
struct KeyListRequest {
  HGLOBAL code = nullptr;  // a text block with the field's or sub-field's code
  LONG_PTR spanMode = 0;   // 0 none, 1 span, 2 extended span
};

// What "GetListaChiaviSpec" ends with: a block of the two terms of the
// picked key, each a text block; the caller frees all three.
struct SpecialKeyPair {
  HGLOBAL display = nullptr;  // CODE=[-]shown
  HGLOBAL query = nullptr;    // CODE=[-]key
};

// One dialog at a time: what queryLibera was given and what the dialog holds.
struct QueryState {
  HWND owner = nullptr;
  HGLOBAL session = nullptr;
  HINSTANCE ownerInstance = nullptr;
  RunFlags flags;
  HWND recordWindow = nullptr;
  QueryTexts texts;
  HFONT bold = nullptr;
  HFONT normal = nullptr;
  bool structureLines = false;  // set by the structure-field dialog
  bool structureTermLines = false;  // the structure dialog's last term: set once that term is merged
  bool vistrelMissing = false;  // told once per dialog
  HWND keyWindow = nullptr;
  std::vector<definition::FieldEntry> fields;  // the open database's, with sub-fields
  int adjacency = 0;                           // 1: adjacency and proximity offered
  DictionaryContext dictionaries;
  std::string alternativeQuery;  // the query text's form of the last "OrChiavi" term
};
extern QueryState state;

// The selected field of list 311 (its index in the field table), or nullptr.
const definition::FieldEntry* selectedField(HWND dialog);

// The key window's procedure.
LRESULT CALLBACK KeyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Builds the value panel for the selected field: 1 done, 0 no memory, -1 a
// control could not be made. Mode 0 when the dialog opens, 1 when the user
// chose another field (only then are the type dialogs asked for).
int preparaPannelloCampo(HWND dialog, int mode);

// Adds the condition typed in the panel to both texts: 1 added or nothing to
// add, 0 refused (the inputs keep what was typed).
int componiDaPannello(HWND dialog);

// NOT is usable only without span, expansion and year-with-era field.
void aggiornaNot(HWND dialog);

// Draws an owner-drawn button of the library's dialogs.
void drawButton(HWND dialog, const DRAWITEMSTRUCT& item);
// Draws a picture through vistrel (a missing vistrel is told once a dialog);
// by handle, or by its name in the library's own resources.
void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y);
void drawLibraryBitmap(HDC dc, const char* name, int x, int y);

// Runs the confirmed query (the dialog has ended): search, combination,
// filter, log, and the message to the owner.
void runConfirmedQuery(HWND dialog, const std::string& text, int32_t nextRecord);

// The fields of a field table, with the sub-fields of structure fields.
std::vector<definition::FieldEntry> readFields(HGLOBAL table);

// ---- Dictionaries (dictionaries.cpp)

// Loads the attached dictionaries when the dialog opens: 1, 0 when the
// database has none, -1 on a failure (the dialog does not open).
int caricaContestoDizionari(HWND dialog);
// Loads the synonym dictionary `name` into the context: 1, 0 when tabdict.ths
// has no synonym dictionary of that name ("E047"), -1 on a failure.
int caricaSinonimi(HWND dialog, const std::string& name);
// Frees the context's thesaurus and index.
void liberaContestoDizionari();
// The expansions of the options of a term, from the context.
void attachExpansions(TermOptions& options);
// The thesaurus node of a path text (1-'A'; 2-'B'); "D014" with the missing
// level and 0 when a level is not there.
HGLOBAL checkHierarchyPath(const std::string& pathText);
// Adds the term of a path picked in the hierarchy dialog: 1, 0 node not
// found, -1 refused.
int espandiGerarchia(HWND dialog, const std::string& pathText);
// The span mode of the query dialog's boxes 323 and 331.
int spanMode(HWND dialog);
// The open database's fields and sub-fields by their codes.
FieldLookup fieldLookup();

// The thesaurus tree view of the dictionary and hierarchy dialogs
// (dictionary_tree.cpp): built in the place of control 344 as control 474
// from the tree of `dictionary` in `font`; false when it could not be built.
bool buildDictionaryTree(HWND dialog, HGLOBAL dictionary, HFONT font);
// The path text of the tree's selected item, shown in 471.
void showSelectedPath(HWND dialog);
// The trees' font, "MS Sans Serif" 8 points; the caller deletes it.
HFONT makeTreeFont();

// Opens the secondary dialogs of the query dialog (secondary_dialogs.cpp).
void openKeyList(HWND dialog);
void openAlternativeKeys(HWND dialog);
void openSynonyms(HWND dialog);
// Button 317: the saved-search library's dialog keeps the query shown in
// control 300 and its engine text under a label. Its result: 1 saved, 0
// nothing saved, below 0 a failure (reported), which ends the query dialog.
INT_PTR saveProfile(HWND dialog);
void openHierarchy(HWND dialog);
void openDictionaryTree(HWND dialog, WPARAM fieldIndex);
// The law-reference (1033), normative-link (1029) and structure (1028)
// dialogs for the field numbered `field`, and ADJ / NEAR (308, 309); their
// terms go into both texts.
void openLawReference(HWND dialog);
void openNormativeLink(HWND dialog, WPARAM field);
void openStructure(HWND dialog, WPARAM field);
void openProximity(HWND dialog, bool adjacent);
// Adds a term that a secondary dialog returned to both texts.
// False when the term did not fit ("S003" shown) or was empty.
bool mergeTerm(HWND dialog, const std::string& display, const std::string& query);

}  // namespace tolmeris::ascora
