// The synonym editor "thsDefin" (thsDefinProc): the groups of one synonym
// dictionary, edited in its working copy; OK moves the working copy over
// the dictionary, Annulla leaves the dictionary as it was.
#include "synonym_editor_dialog.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lexara.h"
#include "library_state.h"
#include "picture_buttons.h"
#include "synonym_editor.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

using namespace tolmeris;
using namespace tolmeris::lexara;
using thesauri::GroupCheck;
using thesauri::SynonymEdit;

namespace {

// State of one open editor. The members are destroyed in reverse order, so edit goes before the fs
// it works on. The index and the combo box of all words both lead from a word to its group's
// offset, and addWords and removeWords must keep the two in step.
struct Editor {
  std::unique_ptr<FileSystem> fs;  // the files the edit holds, for as long as it lives
  SynonymEdit edit;
  thesauri::SynonymIndex index;
  std::optional<uint32_t> current;  // the group being edited, by its record's offset
  int codePage = 1252;
};

// The code page decides how words are folded for comparing: 1253 for a Greek session, 1252
// otherwise.
int sessionCodePage() {
  return win::readSession(state().session).language == kLanguageGreek ? 1253 : 1252;
}

// The list box itself holds the group being edited. There is no second copy in Editor, so each
// action reads the words afresh from here.
std::vector<std::string> groupWords(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_SYN_GROUP);
  std::vector<std::string> words;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) words.push_back(win::listItemText(list, i));
  return words;
}

void showGroup(HWND dialog, const std::vector<std::string>& words) {
  HWND list = GetDlgItem(dialog, IDC_SYN_GROUP);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& w : words) win::addListItem(list, w);
}

// Empties the controls but leaves editor.current alone, so a group chosen earlier can still be
// replaced or removed.
void clearGroup(HWND dialog) {
  SendDlgItemMessageA(dialog, IDC_SYN_GROUP, LB_RESETCONTENT, 0, 0);
  SetDlgItemTextA(dialog, IDC_SYN_WORD, "");
}

// The list of every word is kept sorted here, regardless of case (the combo
// box's own sorting compares each word it takes many times over, too slow
// for a dictionary of 150,000 words): filled in order, a later word put in
// its place.
void fillWords(HWND dialog, const Editor& editor) {
  struct Word {
    std::string key;  // folded
    std::string text;
    uint32_t offset;
  };
  std::vector<Word> words;
  for (const thesaurus::SynonymRecord& r : editor.edit.records()) {
    // Deleted groups stay in the file as records, so their words have to be passed over here.
    if (r.status != thesaurus::kLiveGroup) continue;
    for (std::string& w : thesaurus::synonymWords(r.text)) {
      // The key is made before the word is moved from.
      std::string key = thesauri::foldedWord(w, editor.codePage);
      words.push_back({std::move(key), std::move(w), r.offset});
    }
  }
  // Words with equal keys keep the order of their records, which agrees with addWords putting a
  // new word after its equals.
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.key < b.key; });
  HWND combo = GetDlgItem(dialog, IDC_SYN_WORDS);
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  // Reserves room for all the items at once, at a guess of 16 bytes of text for each word, so the
  // list need not grow again and again.
  SendMessageA(combo, CB_INITSTORAGE, words.size(), words.size() * 16);
  for (const Word& w : words) win::addComboItem(combo, w.text, static_cast<LPARAM>(w.offset));
  SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
}

std::string comboText(HWND combo, LRESULT item) {
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, item, 0);
  if (length == CB_ERR) return {};
  // One byte more for the terminating null. The reported length may exceed the real one, so the
  // text is then cut at its null.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Adds words to the sorted combo box and to the index, each leading to the group at offset. Sorted
// order must hold beforehand, or the binary search finds a wrong place.
void addWords(HWND dialog, Editor& editor, const std::vector<std::string>& words, uint32_t offset) {
  HWND combo = GetDlgItem(dialog, IDC_SYN_WORDS);
  for (const std::string& w : words) {
    const std::string key = thesauri::foldedWord(w, editor.codePage);
    LRESULT low = 0, high = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // Looks for the first item whose key is greater. With keys a, c, c, e and a new c, middle 2
    // moves low to 3, middle 3 moves high to 3, and the word goes in at 3, after its equals.
    while (low < high) {
      const LRESULT middle = low + (high - low) / 2;
      if (thesauri::foldedWord(comboText(combo, middle), editor.codePage) <= key)
        low = middle + 1;
      else
        high = middle;
    }
    // CB_INSERTSTRING puts the item exactly at the given place, whereas CB_ADDSTRING could sort it
    // by the control's own rules.
    const LRESULT at = SendMessageA(combo, CB_INSERTSTRING, low, reinterpret_cast<LPARAM>(w.c_str()));
    if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, at, static_cast<LPARAM>(offset));
    editor.index.add(w, offset);
  }
}

void removeWords(HWND dialog, Editor& editor, const std::vector<std::string>& words, uint32_t offset) {
  HWND combo = GetDlgItem(dialog, IDC_SYN_WORDS);
  for (const std::string& w : words) {
    editor.index.remove(w, offset);
    // The item of this word and this group (another group may hold the
    // same letters in another case only in a damaged dictionary).
    LRESULT from = -1;
    while (true) {
      const LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, from, reinterpret_cast<LPARAM>(w.c_str()));
      // The search starts after `from` and wraps round at the end of the list. A hit at or before
      // `from` means every match has been seen, and without this test the loop could run for ever.
      if (at == CB_ERR || at <= from) break;
      // CB_FINDSTRINGEXACT ignores case, so both the group's offset and the exact letters are
      // compared before an item is deleted.
      if (static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, at, 0)) == offset && comboText(combo, at) == w) {
        SendMessageA(combo, CB_DELETESTRING, at, 0);
        break;
      }
      from = at;
    }
  }
}

// Words of a stored group, as opposed to groupWords, which reads what the dialog shows. A failed
// read is reported and gives an empty list.
std::vector<std::string> wordsOfGroup(Editor& editor, uint32_t offset) {
  thesaurus::SynonymRecord record;
  if (!reported(editor.edit.readGroup(offset, &record))) return {};
  return thesaurus::synonymWords(record.text);
}

// Picture button 302 (and OK with the focus in the edit): the typed word
// joins the group.
void addTyped(HWND dialog, Editor& editor) {
  std::vector<std::string> words = groupWords(dialog);
  switch (thesauri::addTypedWord(words, win::controlText(dialog, IDC_SYN_WORD), editor.codePage)) {
    case thesauri::TypedWord::empty:
      // With nothing typed the edit is left as it is. A rejected word, by contrast, is cleared
      // from it below.
      win::messageBeep();
      return;
    case thesauri::TypedWord::rejected:
      win::messageBeep();
      break;
    case thesauri::TypedWord::added:
      win::addListItem(GetDlgItem(dialog, IDC_SYN_GROUP), words.back());
      break;
  }
  SetDlgItemTextA(dialog, IDC_SYN_WORD, "");
}

// verificaGruppo: true when the group may be written; 204 and 203 then show
// the group to write.
bool checked(HWND dialog, Editor& editor) {
  std::vector<std::string> words = groupWords(dialog);
  std::string typed = win::controlText(dialog, IDC_SYN_WORD);
  // The words and the typed text are shown again after the check, as checkGroup left them.
  // writeGroup reads the list box and not the edit, so this function has to run before it.
  const GroupCheck r = thesauri::checkGroup(words, typed, editor.index);
  if (r.kind == GroupCheck::clash) {
    messErrore("S023", r.word.c_str(), state().session);
    return false;
  }
  if (r.kind == GroupCheck::tooLong) {
    win::messageBeep();
    return false;
  }
  showGroup(dialog, words);
  SetDlgItemTextA(dialog, IDC_SYN_WORD, typed.c_str());
  return true;
}

// scriviGruppo: the group appended to the working copy, its words listed.
bool writeGroup(HWND dialog, Editor& editor) {
  const std::vector<std::string> words = groupWords(dialog);
  if (words.empty()) {
    win::messageBeep();
    return false;
  }
  uint32_t offset = 0;
  // When the append fails, the list box, combo box and index are untouched, so the user can try
  // again. addWords needs the offset that the append hands back.
  if (!reported(editor.edit.appendGroup(words, &offset))) return false;
  addWords(dialog, editor, words, offset);
  clearGroup(dialog);
  return true;
}

// cancellaGruppo and ripristinaGruppo.
bool setCurrentStatus(HWND dialog, Editor& editor, int32_t status) {
  const uint32_t offset = *editor.current;
  const std::vector<std::string> words = wordsOfGroup(editor, offset);
  if (!reported(editor.edit.setStatus(offset, status))) return false;
  if (status == thesaurus::kDeletedGroup)
    removeWords(dialog, editor, words, offset);
  else
    addWords(dialog, editor, words, offset);
  return true;
}

// Length without trailing spaces, so one letter followed by blanks counts as 1.
size_t typedLength(HWND dialog) {
  std::string typed = win::controlText(dialog, IDC_SYN_WORD);
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  return typed.size();
}

// A replaced group is not overwritten: its record is marked deleted and the new words are appended
// as another record.
void replaceGroup(HWND dialog, Editor& editor) {
  if (!editor.current) {
    win::messageBeep();
    return;
  }
  const std::string typed = win::controlText(dialog, IDC_SYN_WORD);
  // Stops a typed text of one letter or of blanks alone before the old group is touched.
  if (!typed.empty() && typedLength(dialog) < 2) {
    win::messageBeep();
    return;
  }
  if (typed.empty() && groupWords(dialog).empty()) {
    if (ask(dialog, "S029", "", MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES) setCurrentStatus(dialog, editor, -1);
    editor.current.reset();
    return;
  }
  // The old group goes first, because its words would otherwise still be in the index and clash
  // with the same words in the new group. If the check or the write fails, it is made live again.
  if (!setCurrentStatus(dialog, editor, thesaurus::kDeletedGroup)) return;
  if (!checked(dialog, editor) || !writeGroup(dialog, editor)) setCurrentStatus(dialog, editor, thesaurus::kLiveGroup);
  editor.current.reset();
}

void removeGroup(HWND dialog, Editor& editor) {
  // Asks for something on show, either a word in the list or at least two typed characters. What
  // gets deleted is still the group at editor.current, whatever the controls hold.
  const bool words = !groupWords(dialog).empty() || typedLength(dialog) >= 2;
  if (!editor.current || SendDlgItemMessageA(dialog, IDC_SYN_WORDS, CB_GETCOUNT, 0, 0) <= 0 || !words) {
    win::messageBeep();
    return;
  }
  if (ask(dialog, "S027", "", MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES) return;
  if (setCurrentStatus(dialog, editor, thesaurus::kDeletedGroup)) clearGroup(dialog);
  editor.current.reset();
  InvalidateRect(GetDlgItem(dialog, IDC_SYN_WORDS), nullptr, TRUE);
}

void chooseWord(HWND dialog, Editor& editor) {
  HWND combo = GetDlgItem(dialog, IDC_SYN_WORDS);
  const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  // The item data is the offset of the word's group, so every word of a group leads to the same
  // record.
  const auto offset = static_cast<uint32_t>(SendMessageA(combo, CB_GETITEMDATA, item, 0));
  thesaurus::SynonymRecord record;
  if (!reported(editor.edit.readGroup(offset, &record))) return;
  // Set after the read has succeeded, so a failed read keeps the earlier choice and the words
  // shown with it.
  editor.current = offset;
  showGroup(dialog, thesaurus::synonymWords(record.text));
}

// OK: a group left in the editor is asked about ("S028"), then the working
// copy replaces the dictionary. False: the dialog stays.
bool finish(HWND dialog, Editor& editor) {
  // A single typed word or a listed group counts as unfinished work. Yes writes it as a new group
  // and keeps the dialog open if that fails; No drops it.
  if (!win::controlText(dialog, IDC_SYN_WORD).empty() || !groupWords(dialog).empty()) {
    switch (ask(dialog, "S028", "", MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL)) {
      case IDYES:
        if (!checked(dialog, editor) || !writeGroup(dialog, editor)) return false;
        break;
      case IDNO:
        break;
      default:
        return false;
    }
  }
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  const bool saved = reported(editor.edit.commit());
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  // The dialog ends whether or not the commit succeeded, and its result, 1 or 0, tells the caller
  // which.
  EndDialog(dialog, saved ? 1 : 0);
  return true;
}

}  // namespace

namespace tolmeris::lexara {

INT_PTR runSynonymEditor(HWND owner, const std::string& path) {
  // The dialog is modal, so the characters of path stay valid until it has ended.
  return DialogBoxParamA(resources(), "thsDefin", owner, thsDefinProc, reinterpret_cast<LPARAM>(path.c_str()));
}

}  // namespace tolmeris::lexara

INT_PTR CALLBACK thsDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Editor> editor(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        ShowWindow(GetDlgItem(dialog, IDC_SYN_PRINT), SW_HIDE);
        SendDlgItemMessageA(dialog, IDC_SYN_WORD, EM_LIMITTEXT, thesaurus::kMaxSynonymWord, 0);
        editor->codePage = sessionCodePage();
        const char* path = reinterpret_cast<const char*>(lParam);
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        // The file system is stored in the editor before the open, since the edit goes on using it
        // after this message.
        editor->fs = files(dialog);
        const bool opened = path && reported(SynonymEdit::open(*editor->fs, path, &editor->edit));
        if (!opened) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        // The index is built with the code page set above, and both must be ready before the first
        // word is added or checked.
        editor->index = editor->edit.index(editor->codePage);
        fillWords(dialog, *editor);
        SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
        SetFocus(GetDlgItem(dialog, IDC_SYN_WORD));
        // FALSE tells Windows that the focus has been set here; TRUE would move it to the first
        // control.
        return FALSE;
      }
      // Can arrive before WM_INITDIALOG, so it is answered without using the editor.
      case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->itemHeight = 12;
        return TRUE;
      }
      case WM_DRAWITEM:
        drawPictureButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_COMMAND: {
        // Controls can send notifications while no editor is attached to the dialog.
        if (!editor) return FALSE;
        const int id = LOWORD(wParam);
        switch (id) {
          case IDC_SYN_INSERT:
            addTyped(dialog, *editor);
            return TRUE;
          case IDC_SYN_DELETE: {
            HWND list = GetDlgItem(dialog, IDC_SYN_GROUP);
            const LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (item == LB_ERR)
              win::messageBeep();
            else
              SendMessageA(list, LB_DELETESTRING, item, 0);
            return TRUE;
          }
          case IDC_SYN_CLEAR:
            clearGroup(dialog);
            return TRUE;
          case IDC_SYN_WORDS:
            if (HIWORD(wParam) == CBN_SELCHANGE) chooseWord(dialog, *editor);
            return TRUE;
          case IDC_SYN_NEW_GROUP:
            // The new group is appended beside the one chosen earlier, which stays live. After
            // that no group is current.
            if (checked(dialog, *editor) && writeGroup(dialog, *editor)) editor->current.reset();
            return TRUE;
          case IDC_SYN_REPLACE:
            replaceGroup(dialog, *editor);
            return TRUE;
          case IDC_SYN_REMOVE_GROUP:
            removeGroup(dialog, *editor);
            return TRUE;
          case IDOK:
            // Enter in a dialog arrives as IDOK, so with the focus in the edit it adds the typed
            // word instead of closing.
            if (GetFocus() == GetDlgItem(dialog, IDC_SYN_WORD))
              addTyped(dialog, *editor);
            else
              finish(dialog, *editor);
            return TRUE;
          case IDCANCEL:
            editor->edit.cancel();
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  });
}
