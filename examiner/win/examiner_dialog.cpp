// The examiner "SuperUser": the fields of the current database, the keys of
// the chosen field's index page by page with their counts, the records of a
// chosen or typed key, and the record view of a record of that list.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "examiner.h"
#include "gardel.h"
#include "key_forms.h"
#include "key_records.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/key_list_pages.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::examiner {

namespace {

// The creation parameter: the session and the main program's instance.
struct CoppiaCreazione {
  // The dialog procedure reads this handle straight from lParam on WM_INITDIALOG, because the
  // dialog's state, which supplies the session later, does not exist yet.
  HGLOBAL session;
  HINSTANCE instance;
};

// Types whose index the examiner does not list: full texts held elsewhere,
// images, structures, normative links and the like.
bool esaminabile(int type) {
  // A type that is not listed counts as examinable, so a new type whose index cannot be listed has
  // to be added here. apri leaves refused types out of st.fields, which keeps them from being
  // chosen or printed.
  switch (type) {
    case 3:
    case 5:
    case 12:
    case 16:
    case 17:
    case 21:
    case 23:
    case 24:
      return false;
    default:
      return true;
  }
}

// How often the queue is looked at for Escape while listing, in keys.
constexpr unsigned kEscapeEvery = 64;

bool listaVuotaSessione(HGLOBAL session) {
  // A session that cannot be locked gives false here, so callers go on as if listing were allowed.
  win::Locked<SessioneDB> s(session);
  return s && s->noReshow != 0;
}

// A dictionary code through the core; none when it cannot be put in clear.
std::optional<std::string> livelliInChiaro(std::string_view code, HGLOBAL dictionary, HGLOBAL session) {
  char text[kTranslationCapacity] = {};
  // A result of zero or less counts as no translation. chiaveMostrata then falls back to the
  // stored code, so a missing term does not drop the key from the list.
  if (convertiLivelli(std::string(code).c_str(), text, dictionary, session) <= 0) return std::nullopt;
  return std::string(text, strnlen(text, sizeof text));
}

std::optional<std::string> codiceDiLivelli(std::string_view path, HGLOBAL dictionary, HGLOBAL session) {
  // The opposite direction of livelliInChiaro: a typed path becomes the code that the index holds.
  // elencaRecord hands this to chiaveMemorizzata as its translator.
  char code[kTranslationCapacity] = {};
  if (traduciLivelli(std::string(path).c_str(), code, dictionary, session) <= 0) return std::nullopt;
  return std::string(code, strnlen(code, sizeof code));
}

HWND item(HWND dialog, int id) {
  return GetDlgItem(dialog, id);
}

void svuotaRecord(HWND dialog) {
  SendMessageA(item(dialog, IDC_EXAM_RECORDS), LB_RESETCONTENT, 0, 0);
}

void abilitaPagine(HWND dialog, bool on) {
  EnableWindow(item(dialog, IDC_EXAM_PREVIOUS), on);
  EnableWindow(item(dialog, IDC_EXAM_NEXT), on);
}

// After `refused` the dialog stays open and the key list has not been touched. After `ended`
// EndDialog has already been called, so the caller has nothing left to clean up. `listed` also
// covers a listing that Escape cut short.
enum class Elenco { listed, refused, ended };

// Lists the current page of the chosen field's keys.
Elenco elencaChiavi(StatoEsaminatore& st) {
  HWND dialog = st.dialog;
  // A chosen of -1 means no field. This test must come before the cast to size_t below, which
  // would turn -1 into a huge index.
  if (st.chosen < 0 || listaVuotaSessione(st.session)) return Elenco::refused;
  const CampoEsaminato& field = st.fields[static_cast<size_t>(st.chosen)];
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  // The capture sends mouse input to the dialog while the keys are read. Restore gives back
  // capture and cursor from its destructor, so the returns below need no cleanup of their own.
  SetCapture(dialog);
  struct Restore {
    HCURSOR previous;
    ~Restore() {
      ReleaseCapture();
      SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    }
  } restore{previous};

  char shortName[32];
  std::snprintf(shortName, sizeof shortName, "find%d.ind", field.number);
  bool gaveUp = false;
  // A null file has two meanings. With gaveUp false the lock test refused access and the dialog
  // stays open; with gaveUp true the opening failed or was cancelled, and the dialog ends.
  auto file = apriPerLettura(dialog, st.session, fileOfDatabase(st.session, shortName), shortName, &gaveUp);
  if (!file) {
    if (!gaveUp) return Elenco::refused;
    EndDialog(dialog, 0);
    return Elenco::ended;
  }
  HWND keys = item(dialog, IDC_EXAM_KEYS);
  // Redrawing is off while lines are added, to avoid a repaint per key. It must be switched on
  // again before the read error test below, or an early return would leave the list box frozen.
  SendMessageA(keys, WM_SETREDRAW, FALSE, 0);
  SendMessageA(keys, LB_RESETCONTENT, 0, 0);
  // pageKeys runs parallel to the list box: position n holds the stored key of line n, and comando
  // looks it up by the selected position. Both are emptied together and grow together, which needs
  // a list box that keeps insertion order.
  st.pageKeys.clear();
  // The keys of the earlier pages. With 1000 keys before this page and 250 listed on it, the total
  // shown is 1250.
  const int64_t before = st.pages.current().keysBefore;
  // Counts the calls of the stop callback. The queue is looked at on calls 64, 128 and so on; on
  // the others the && skips escapePressed.
  unsigned seen = 0;
  std::string line;
  const keylist::PageResult r = keylist::readKeyPage(
      *file, field.keyLength, st.pages.current().offset, win::keyListPageCapacity(),
      [&](std::string_view key, const keyindex::KeyEntry& entry) {
        line = prefissoConteggi(st.frequencies, st.occurrences, entry.records, entry.occurrences);
        line += chiaveMostrata(st, field, key);
        SendMessageA(keys, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        st.pageKeys.emplace_back(key);
      },
      [&] { return ++seen % kEscapeEvery == 0 && win::escapePressed(true); });
  SendMessageA(keys, WM_SETREDRAW, TRUE, 0);
  // Switching redraw back on does not repaint by itself, so the list box is invalidated as well.
  InvalidateRect(keys, nullptr, TRUE);
  if (r.end == keylist::PageEnd::readError) {
    messErrore("F003", fileOfDatabase(st.session, shortName).c_str(), st.session);
    EndDialog(dialog, 0);
    return Elenco::ended;
  }
  const int64_t total = before + static_cast<int64_t>(r.listed);
  SetDlgItemTextA(dialog, IDC_EXAM_TOTAL, total > 0 ? std::to_string(total).c_str() : "");
  // A stopped page records no following page, so the total then counts just the keys listed up to
  // the stop.
  if (r.end == keylist::PageEnd::stopped) {
    messErrore("Q070", "", st.session);
  } else if (r.end == keylist::PageEnd::full) {
    // Taken before addNext, so that it tells whether pages existed before this one filled up. The
    // message and the enabling of the page buttons thus come with the first full page and not with
    // later ones.
    const bool first = !st.pages.paged();
    st.pages.addNext(r.next, total);
    if (first) {
      messErrore("S011", "", st.session);
      abilitaPagine(dialog, true);
    }
  }
  return Elenco::listed;
}

// Lists the chosen field's keys from the first page.
void elencaDaCapo(StatoEsaminatore& st) {
  svuotaRecord(st.dialog);
  // The page position must be reset before elencaChiavi, which starts reading at the current
  // page's offset. The buttons stay off unless that call finds a full page.
  st.pages = keylist::KeyPages();
  abilitaPagine(st.dialog, false);
  if (elencaChiavi(st) == Elenco::refused) {
    // A refused listing leaves the former field's keys in the box, so they are removed here.
    // pageKeys has to go with them, or positions would point at keys of another field.
    SendDlgItemMessageA(st.dialog, IDC_EXAM_KEYS, LB_RESETCONTENT, 0, 0);
    st.pageKeys.clear();
    win::messageBeep();
    SetDlgItemTextA(st.dialog, IDC_EXAM_TOTAL, "");
  }
}

void sfoglia(StatoEsaminatore& st, bool forward) {
  // next and previous move the position themselves and return false when there is no page that
  // way. The list then stays as it is, with a beep.
  if (!(forward ? st.pages.next() : st.pages.previous())) {
    win::messageBeep();
    return;
  }
  elencaChiavi(st);
  // The records shown belonged to a key of the page just left.
  svuotaRecord(st.dialog);
}

// Lists the records of a key: its stored form `stored` (and `other`, when
// not empty, tried when the first is not found); `shown` names it in messages.
void elencaRecordChiave(StatoEsaminatore& st, const std::string& stored, const std::string& other,
                        const std::string& shown) {
  if (st.chosen < 0 || listaVuotaSessione(st.session)) return;
  HWND dialog = st.dialog;
  const CampoEsaminato& field = st.fields[static_cast<size_t>(st.chosen)];
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  SetCapture(dialog);
  struct Restore {
    StatoEsaminatore& st;
    HCURSOR previous;
    ~Restore() {
      // One bitmap serves all keys. Clearing it on the way out, on failures too, gives the next
      // key an empty one; bits left behind could be counted and listed as records of that key.
      if (st.bitmap && *st.bitmap) std::memset(st.bitmap->get(), 0, st.bitmapSize);
      ReleaseCapture();
      SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    }
  } restore{st, previous};

  char shortName[32];
  std::snprintf(shortName, sizeof shortName, "find%d.ind", field.number);
  const std::string indexName = fileOfDatabase(st.session, shortName);
  keyindex::KeyEntry entry;
  {
    // This block keeps the index file open just for the lookup; it is closed before the pool file
    // is opened.
    bool gaveUp = false;
    auto index = apriPerLettura(dialog, st.session, indexName, shortName, &gaveUp);
    if (!index) {
      if (gaveUp) EndDialog(dialog, 0);
      return;
    }
    LookupEnd found = cercaChiave(*index, field.keyLength, stored, &entry);
    // The second form is tried after `missing` alone, not after a read error. Whichever form is
    // found fills `entry`, which supplies the postings and the expected count below.
    if (found == LookupEnd::missing && !other.empty()) found = cercaChiave(*index, field.keyLength, other, &entry);
    switch (found) {
      case LookupEnd::found:
        break;
      case LookupEnd::missing:
        messErrore("S034", shown.c_str(), st.session);
        return;
      case LookupEnd::readError:
        messErrore("F003", indexName.c_str(), st.session);
        EndDialog(dialog, 0);
        return;
    }
  }
  // The entry says which pool its postings lie in. The postings mean nothing in the other file, so
  // the file name and entry.pool passed below must agree.
  const char* poolShort = entry.pool == keyindex::Pool::bitmapRuns ? "fstrbin2.pnt" : "fstrbin1.pnt";
  const std::string poolName = fileOfDatabase(st.session, poolShort);
  {
    bool gaveUp = false;
    auto pool = apriPerLettura(dialog, st.session, poolName, poolShort, &gaveUp);
    if (!pool) {
      if (gaveUp) EndDialog(dialog, 0);
      return;
    }
    const std::span<uint8_t> bitmap(st.bitmap->get(), st.bitmapSize);
    // nextRecord is one past the last record, so the highest number allowed is nextRecord - 1:
    // with 101 the records are 1 to 100.
    if (postingsInBitmap(*pool, entry.pool, entry.postings, bitmap, st.nextRecord - 1) != PostingsEnd::ok) {
      messErrore("F003", poolName.c_str(), st.session);
      EndDialog(dialog, 0);
      return;
    }
  }
  const std::span<const uint8_t> bitmap(st.bitmap->get(), st.bitmapSize);
  // The bitmap decides what is listed. If the index entry claims 5 records and the bitmap holds 4,
  // S017 is shown and the 4 are still listed; an empty bitmap gives S016 and leaves the former
  // list alone.
  const int64_t count = contaRecord(bitmap);
  if (count == 0) {
    messErrore("S016", "", st.session);
    return;
  }
  if (count != entry.records) messErrore("S017", "", st.session);
  HWND list = item(dialog, IDC_EXAM_RECORDS);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  char number[16];
  for (int32_t record : elencoRecord(bitmap)) {
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(record));
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
    // Leaves the loop rather than the function when the list box takes no more, so that redrawing
    // is still switched on again below.
    if (at == LB_ERR || at == LB_ERRSPACE) break;
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// Lists the records of the key typed as `shown`.
void elencaRecord(StatoEsaminatore& st, const std::string& shown) {
  if (st.chosen < 0 || listaVuotaSessione(st.session)) return;
  const CampoEsaminato& field = st.fields[static_cast<size_t>(st.chosen)];
  // A typed key can have two stored forms. The second, if filled, goes on as `other` and is looked
  // up when the first is missing.
  std::string stored, blankFilled;
  const auto toCode = [&](std::string_view path) { return codiceDiLivelli(path, field.dictionary, st.session); };
  // Only an unknown term stops the search here; other results go on to the lookup, which reports a
  // key that is not found.
  if (chiaveMemorizzata(shown, field.type, field.length, toCode, &stored, &blankFilled) ==
      KeyFormProblem::unknownTerm) {
    messErrore("Q047", shown.c_str(), st.session);
    return;
  }
  elencaRecordChiave(st, stored, blankFilled, shown);
}

std::string testoSelezionato(HWND list) {
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return {};
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length == LB_ERR) return {};
  // LB_GETTEXT writes a closing NUL that LB_GETTEXTLEN does not count, hence the extra byte: a
  // line of 5 characters needs 6. The text is then cut back at the first NUL.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

void scegliCampo(StatoEsaminatore& st) {
  // The field is matched by name and not by list position, so the order of the list box need not
  // follow st.fields. The loop runs to the end, so of two fields with one name the later is taken.
  const std::string name = testoSelezionato(item(st.dialog, IDC_EXAM_FIELDS));
  svuotaRecord(st.dialog);
  st.pages = keylist::KeyPages();
  st.chosen = -1;
  for (size_t i = 0; i < st.fields.size(); ++i) {
    if (st.fields[i].name == name) st.chosen = static_cast<int>(i);
  }
  if (st.chosen < 0) {
    messErrore("S034", name.c_str(), st.session);
    EndDialog(st.dialog, 0);
    return;
  }
  elencaDaCapo(st);
  // Printing needs a chosen field; apri disables the button until this point.
  EnableWindow(item(st.dialog, IDC_EXAM_PRINT), TRUE);
}

void cambiaConteggio(StatoEsaminatore& st, int box) {
  if (st.chosen < 0) {
    win::messageBeep();
    return;
  }
  // The flag in the state is what counts, and the check box is made to follow it. The keys must be
  // listed anew because the counts are part of each line's text, and comando strips them according
  // to the current flags.
  bool& flag = box == IDC_EXAM_FREQUENCIES ? st.frequencies : st.occurrences;
  flag = !flag;
  CheckDlgButton(st.dialog, box, flag ? BST_CHECKED : BST_UNCHECKED);
  elencaDaCapo(st);
}

void scegliRecord(StatoEsaminatore& st) {
  const std::string text = testoSelezionato(item(st.dialog, IDC_EXAM_RECORDS));
  const long record = std::strtol(text.c_str(), nullptr, 10);
  // Text that is empty or no number gives 0 and is ignored. A second double click on the record
  // already shown does nothing.
  if (record <= 0 || record == st.shownRecord) return;
  st.shownRecord = record;
  // When no view could be made, no kViewGone will arrive to reset shownRecord. It is reset here so
  // that the same record can be tried again.
  if (mostraRecordVista(st.dialog, record, &st.view) <= 0 && !st.view) st.shownRecord = 0;
}

INT_PTR apri(HWND dialog, StatoEsaminatore& st, const CoppiaCreazione* pair) {
  // These members come first because the messages, the field filter and the file helpers used
  // below take the dialog or session from them.
  st.dialog = dialog;
  st.owner = GetParent(dialog);
  st.session = pair ? pair->session : nullptr;
  st.mainInstance = pair ? pair->instance : nullptr;
  const win::SessionSnapshot s = win::readSession(st.session);
  st.resources = s.resources;
  st.nextRecord = s.nextRecord;
  // Records are numbered from 1 to nextRecord - 1, so a nextRecord of 1 means an empty database
  // with nothing to examine.
  if (!s.valid || st.nextRecord <= 1) {
    messErrore("Q031", "", st.session);
    EndDialog(dialog, 0);
    return TRUE;
  }
  // The size follows from nextRecord as read now. elencaRecordChiave later uses the same stored
  // pair, so the two must change together.
  st.bitmapSize = bitmapBytes(st.nextRecord);
  st.bitmap = std::make_unique<win::CommittedBlock>(win::allocCommitted(st.bitmapSize));
  if (!*st.bitmap) {
    messErrore("G001", "", st.session);
    EndDialog(dialog, 0);
    return TRUE;
  }
  // An empty profile name counts as the administrator. The other name is compared exactly, upper
  // and lower case included.
  st.administrator = s.profileName.empty() || s.profileName == "Administrator";
  if (!st.administrator) {
    st.gardel = std::make_unique<win::LoadedLibrary>("gardel.dll", st.session);
    // If the library or its function cannot be had, fieldFilter stays empty and campoVisibile then
    // refuses each field, which leaves the field list empty for this user.
    if (*st.gardel) st.fieldFilter = st.gardel->get<PFN_filtroCampiPermission>("filtroCampiPermission");
  }
  HWND fields = item(dialog, IDC_EXAM_FIELDS);
  // The filter must be set up before this loop, since campoVisibile reads it. A field left out
  // here is in neither the list box nor st.fields.
  for (const TabellaCampi& e : win::FieldTableView(s.fieldTable)) {
    if (!esaminabile(e.type)) continue;
    CampoEsaminato f;
    f.name = win::entryText(e.name);
    if (!campoVisibile(st, f.name)) continue;
    f.number = e.number;
    f.type = e.type;
    f.length = e.length;
    // The key length in the index depends on the type as well as on the field length. Each later
    // reading of this field's index uses this value.
    f.keyLength = keyindex::keyLengthOfType(static_cast<uint16_t>(e.type), static_cast<uint16_t>(e.length));
    f.dictionary = e.dictionary;
    SendMessageA(fields, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    st.fields.push_back(std::move(f));
  }
  SetDlgItemTextA(dialog, IDC_EXAM_DATABASE, s.databaseName.c_str());
  HWND keys = item(dialog, IDC_EXAM_KEYS);
  const int tab = 30;
  // With a count of 1 the list box repeats the value, so tab stops lie at each multiple of 30
  // dialog units.
  SendMessageA(keys, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
  SendMessageA(keys, LB_SETHORIZONTALEXTENT, 2000, 0);
  HWND records = item(dialog, IDC_EXAM_RECORDS);
  RECT r{};
  GetClientRect(records, &r);
  // Six columns fit the box: a client width of 240 gives 40 each. The lower bound of 1 keeps the
  // width above zero in a very narrow box.
  SendMessageA(records, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max<LONG>(1, r.right / 6)), 0);
  SendMessageA(records, LB_SETHORIZONTALEXTENT, 1400, 0);
  EnableWindow(item(dialog, IDC_EXAM_PRINT), FALSE);
  abilitaPagine(dialog, false);
  SetFocus(fields);
  // FALSE keeps the focus set just above; TRUE would let the dialog manager move it to its default
  // control.
  return FALSE;
}

INT_PTR comando(StatoEsaminatore& st, WPARAM wParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDC_EXAM_FIELDS:
      if (code == LBN_SELCHANGE) scegliCampo(st);
      return TRUE;
    case IDC_EXAM_KEYS:
      if (code == LBN_SELCHANGE) {
        HWND keys = item(st.dialog, IDC_EXAM_KEYS);
        const std::string line = testoSelezionato(keys);
        // The count prefix is removed according to the flags in force. That fits the lines shown
        // because cambiaConteggio lists the keys anew after each change.
        const std::string shown(senzaConteggi(line, st.frequencies || st.occurrences));
        const LRESULT at = SendMessageA(keys, LB_GETCURSEL, 0, 0);
        // The stored key of the line is used directly, which avoids turning the displayed text
        // back into a key. The text is converted only when the position has no entry in pageKeys.
        if (at != LB_ERR && static_cast<size_t>(at) < st.pageKeys.size())
          elencaRecordChiave(st, st.pageKeys[static_cast<size_t>(at)], {}, shown);
        else
          elencaRecord(st, shown);
      }
      return TRUE;
    case IDC_EXAM_RECORDS:
      if (code == LBN_DBLCLK) scegliRecord(st);
      return TRUE;
    case IDC_EXAM_FREQUENCIES:
    case IDC_EXAM_OCCURRENCES:
      if (code == BN_CLICKED) cambiaConteggio(st, id);
      return TRUE;
    case IDC_EXAM_PREVIOUS:
    case IDC_EXAM_NEXT:
      sfoglia(st, id == IDC_EXAM_NEXT);
      return TRUE;
    case IDC_EXAM_PRINT:
      if (st.chosen >= 0)
        stampaChiavi(st.dialog, st.fields[static_cast<size_t>(st.chosen)], st.frequencies, st.occurrences);
      return TRUE;
    case IDOK:
      // Enter in the key box finds the typed key.
      if (GetFocus() == item(st.dialog, IDC_EXAM_KEY)) {
        const std::string typed = win::controlText(st.dialog, IDC_EXAM_KEY);
        // Enter in an empty key box falls through to EndDialog and closes the examiner, as it does
        // from other controls.
        if (!typed.empty()) {
          if (st.chosen < 0)
            win::messageBeep();
          else
            elencaRecord(st, typed);
          return TRUE;
        }
      }
      EndDialog(st.dialog, 1);
      return TRUE;
    case IDCANCEL:
      // Closing by the user ends the dialog with 1; the ways out after a failure or a cancelled
      // opening end it with 0.
      EndDialog(st.dialog, 1);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

StatoEsaminatore* statoDi(HWND dialog) {
  return win::dialogParam<StatoEsaminatore>(dialog);
}

std::string fileOfDatabase(HGLOBAL session, const char* name) {
  // The session is read afresh on each call, so the name follows the root and code that the
  // session holds at that moment.
  const win::SessionSnapshot s = win::readSession(session);
  return databaseFileName(s.databaseRoot, s.databaseCode, name);
}

std::unique_ptr<File> apriPerLettura(HWND owner, HGLOBAL session, const std::string& path, const char* shown,
                                     bool* gaveUp) {
  // Cleared first, so that a refusal by testLock can be told from the two cases below that set it.
  // On all three the result is null.
  if (gaveUp) *gaveUp = false;
  if (testLock(owner, owner, session) <= 0) return nullptr;
  // Opened for reading without denying anything to others, so programs that have the database open
  // can go on working.
  const HFILE f = OpenFileWait(owner, path.c_str(), OF_READ | OF_SHARE_DENY_NONE, 0);
  if (f == kWaitCancelled) {
    // The user cancelled the waiting, so no message is shown; a real failure below reports F002.
    if (gaveUp) *gaveUp = true;
    return nullptr;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", shown, session);
    if (gaveUp) *gaveUp = true;
    return nullptr;
  }
  return win::adoptHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f)));
}

std::string chiaveMostrata(const StatoEsaminatore& st, const CampoEsaminato& field, std::string_view stored,
                           bool* untranslated) {
  keylist::LevelsInClear levels;
  // Only type 14 with a dictionary gets a translator. For other fields `levels` stays an empty
  // function.
  if (field.type == 14 && field.dictionary) {
    levels = [&](std::string_view code) { return livelliInChiaro(code, field.dictionary, st.session); };
  }
  std::optional<std::string> shown = chiaveLeggibile(stored, field.type, levels);
  // A code whose term is gone from the thesaurus is listed as it stands.
  if (!shown) {
    // The flag is set here but not cleared on success, so a caller that passes it must set it to
    // false beforehand.
    if (untranslated) *untranslated = true;
    return std::string(keyText(stored));
  }
  return *shown;
}

bool campoVisibile(const StatoEsaminatore& st, const std::string& name) {
  if (st.administrator) return true;
  // Without the permissions library no hidden field can be told apart.
  return st.fieldFilter && st.fieldFilter(st.dialog, name.c_str(), st.session) == 1;
}

}  // namespace tolmeris::examiner

extern "C" INT_PTR CALLBACK SuperTolmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace tolmeris;
  using namespace tolmeris::examiner;
  HGLOBAL session = nullptr;
  // Before the state exists the session can come only from the creation parameter; the next line
  // takes it from the state for later messages. guardDialog needs it in both cases.
  if (message == WM_INITDIALOG && lParam) session = reinterpret_cast<const CoppiaCreazione*>(lParam)->session;
  if (StatoEsaminatore* st = statoDi(dialog)) session = st->session;
  return win::guardDialog(dialog, session, [&]() -> INT_PTR {
    // Messages can arrive before WM_INITDIALOG, so the cases below test st before using it.
    win::DialogState<StatoEsaminatore> st(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        return apri(dialog, *st, reinterpret_cast<const CoppiaCreazione*>(lParam));
      case WM_COMMAND:
        return st ? comando(*st, wParam) : FALSE;
      // The view posts this when it is destroyed. Clearing both members lets the next double click
      // make a new view, even for the same record.
      case kViewGone:
        if (st) {
          st->view = nullptr;
          st->shownRecord = 0;
        }
        return TRUE;
      case WM_DESTROY:
        // Windows sends WM_DESTROY to the dialog before its children are destroyed. Removing the
        // view here lets it go while the dialog's state can still be reached through its parent.
        if (st && st->view) DestroyWindow(st->view);
        return FALSE;
    }
    return FALSE;
  });
}
