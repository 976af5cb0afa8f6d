// The opening of two value dialogs of the entry form under Wine, the entry
// library's Win32 layer in this process: "DizionarioProcEntry" on a
// thesaurus of `terms` (50,000) terms, from the call to the dialog shown with
// its tree view built (the database's opening loaded the thesaurus), and
// "STRUTTURAPROCENTRY" on a structure of 256 rows, its first cell open.
//
//   tools/wine-run build/win64/bin/entry_dialogs_bench.exe [--terms 50000] [--runs 10]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "database_builder.h"
#include "entry_bench_support.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"
#include "win_test_support.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

// The fixture database and the session both get this code; they must agree for the session to open
// the database written here.
constexpr int kCode = 7;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// About `count` terms: top terms of 999 narrower terms each.
std::vector<thesaurus::Term> manyTerms(size_t count) {
  // For 50,000 this makes 50 top terms with 999 children each, 50,000 in all. A count that is no
  // multiple of 1,000 can come out smaller: 1,500 gives one top term and 999 children. main
  // therefore prints the size of the result, not the option.
  std::vector<thesaurus::Term> terms;
  const size_t tops = std::max<size_t>(1, count / 1000);
  for (size_t t = 0; t < tops; ++t) {
    // Taken before the push, so it is the index the top term is about to get: 0 for the first,
    // 1000 for the second. The children refer to their parent by this position, so the order of
    // the vector must stay as built.
    const auto parent = static_cast<int32_t>(terms.size());
    terms.push_back({"Materia " + std::to_string(t + 1), -1, 1, static_cast<int32_t>(t + 1)});
    for (size_t c = 0; c < 999 && terms.size() < count; ++c)
      terms.push_back({"Voce " + std::to_string(t + 1) + "." + std::to_string(c + 1), parent, 2,
                       static_cast<int32_t>(c + 1)});
  }
  return terms;
}

// Returns the index of the first slot of the type, not a pointer, because both locks end with this
// function. It works here because the form has one dictionary field and one structure field.
int32_t slotOfType(int type) {
  win::Locked<EntrySession> e(library.entrySession);
  if (!e || !e->slots) fail("the form has no slots");
  win::Locked<FieldSlot> s(e->slots);
  for (int32_t i = 0; i < e->slotCount; ++i)
    if (s.get()[i].type == type) return i;
  fail("no slot of the type");
}

// Empties the message queue and returns without waiting for more.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The time of `runs` openings of `name` on `slot`, each until the dialog
// has painted, in milliseconds.
std::vector<double> openings(const char* name, DLGPROC procedure, int32_t slot, size_t runs) {
  std::vector<double> times;
  for (size_t run = 0; run < runs; ++run) {
    const auto start = bench::Clock::now();
    // The slot index travels as the dialog's creation parameter. WM_INITDIALOG is handled before
    // this call returns, so what the procedure builds there falls inside the measured time.
    HWND dialog = CreateDialogParamA(resourceLibrary(), name, nullptr, procedure, slot);
    if (!dialog) fail(name);
    ShowWindow(dialog, SW_SHOW);
    // Sends WM_PAINT at once instead of leaving it to a message loop, which this function does not
    // run before the clock is read.
    UpdateWindow(dialog);
    times.push_back(bench::ms(start));
    // Closing the dialog and clearing its leftover messages come after the time is taken, so they
    // count in no run.
    DestroyWindow(dialog);
    pump();
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"terms", 50000}, {"runs", 10}});
  if (!attachLibrary(GetModuleHandleA(nullptr))) fail("the library's classes cannot be registered");
  test::TempDir dir;
  test::FixtureDatabase db;
  db.code = kCode;
  db.name = "Voci";
  // The four subfields set the order of the parts in each row added further down: article,
  // paragraph number, date, note.
  definition::FieldEntry structure = test::field(3, "Tabella", "TAB", kStructure, 0);
  structure.structure = true;
  structure.subFields = {test::field(0, "Articolo", "ART", kAlphanumeric, 10),
                         test::field(0, "Comma", "COM", kInteger, 5), test::field(0, "Data", "DTA", kDate, 8),
                         test::field(0, "Nota", "NOT", kAlphanumeric, 20)};
  db.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 80),
               test::field(2, "Materie", "MAT", kDictionary, 255), structure};
  test::writeFixtureDatabase(dir.path(), db);
  std::string system = systemFileName(dir.path(), "");
  // CreateDirectoryA gets the folder's path without a closing backslash. The folder must exist
  // before the thesaurus files are written into it.
  if (!system.empty() && system.back() == '\\') system.pop_back();
  CreateDirectoryA(system.c_str(), nullptr);
  const std::vector<thesaurus::Term> terms = manyTerms(options["terms"]);
  // The list record ties the field name "Materie" to dict_001.ths, so both names must match the
  // field defined above and the file written next.
  test::writeFile(systemFileName(dir.path(), thesaurus::kListFile), thesaurus::listRecord("Materie", 1, "dict_001.ths"));
  test::writeFile(systemFileName(dir.path(), "dict_001.ths"), thesaurus::writeThesaurus(terms, "T"));

  test::MessageLog log;
  test::Session session;
  session.setDatabaseRoot(dir.path());
  session.setLocalRoot(dir.file("local"));
  session.setDatabaseCode(kCode);
  session.setLanguage(kLanguageItalian);
  HMODULE resources = LoadLibraryA("pelith.dll");
  if (!resources) fail("pelith.dll cannot be loaded");
  {
    // The lock is confined to this block, so the session is filled in and unlocked before initLib
    // and leggiInfo receive its handle.
    win::Locked<SessioneDB> s(session.handle());
    s->resourceLibrary = resources;
    std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
    std::snprintf(s->databaseName, sizeof s->databaseName, "%s", db.name.c_str());
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  if (leggiInfo(nullptr, session.handle()) != 1) {
    // Each term takes two movable blocks (its node and its text), and Wine's
    // table of movable blocks holds 65,536: a bigger tree runs out ("G001").
    for (const std::string& line : log.lines()) std::fprintf(stderr, "%s\n", line.c_str());
    fail("the database with its thesaurus cannot be opened");
  }
  test::writeFile(systemFileName(dir.path(), "fmsgita.fus"), test::readFile(test::builtSystemFile("fmsgita.fus")));
  if (CaricaTabella(nullptr, session.handle()) <= 0) fail("the messages cannot be read");
  // creaSessioneEntry takes no argument; the session is handed over through the shared library
  // object, so this must be set first.
  library.session = session.handle();
  if (creaSessioneEntry() != 1) fail("the entry session cannot be made");
  // The form makes the fields' slots.
  HWND host = CreateWindowExA(0, "STATIC", "Tolmeris - Data-Entry", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 740, nullptr,
                              nullptr, nullptr, nullptr);
  HWND form = CreateWindowExA(0, "ChildEntryClass", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 1000, 740, host,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!form) fail("the entry form cannot be made");
  // Lets messages posted while the windows were made run before the slots are looked up.
  pump();

  // 256 rows in the structure.
  const int32_t table = slotOfType(kStructure);
  {
    std::vector<std::string> rows;
    // Four parts parted by bars, one for each subfield: the first row is "1|00001|05032024|nota
    // 0", the last "256|00001|05032024|nota 255".
    for (int r = 0; r < 256; ++r) rows.push_back(std::to_string(r + 1) + "|00001|05032024|nota " + std::to_string(r));
    win::Locked<EntrySession> e(library.entrySession);
    win::Locked<FieldSlot> s(e->slots);
    // The rows go straight into the slot's value, without passing through an editor. Both locks
    // end with the block, before a dialog opens on the slot.
    if (!appendValues(&s.get()[table].value, rows)) fail("out of memory");
  }

  const size_t runs = options["runs"];
  std::printf("thesaurus of %zu terms, structure of 256 rows\n", terms.size());
  const std::vector<double> dictionary = openings("DizionarioProcEntry", DizionarioProc, slotOfType(kDictionary), runs);
  std::printf("%-32s %7.3f ms\n", "DizionarioProcEntry, first", dictionary[0]);
  // The first opening is printed alone above, so that one-time costs do not blur the repeated
  // ones; with 10 runs this reports nine times.
  bench::report("DizionarioProcEntry, again", std::vector<double>(dictionary.begin() + 1, dictionary.end()));
  bench::report("STRUTTURAPROCENTRY, 256 rows", openings("STRUTTURAPROCENTRY", StrutturaProcE, table, runs));
  // A message logged during the run, other than the expected one, turns the exit code to 1, though
  // the times have been printed by then.
  std::vector<std::string> codes = log.codes();
  std::erase(codes, std::string("E002"));  // the grid's heading
  if (!codes.empty()) {
    std::fprintf(stderr, "messages:");
    for (const std::string& code : codes) std::fprintf(stderr, " %s", code.c_str());
    std::fprintf(stderr, "\n");
    return 1;
  }
  // Destroying the host destroys its child, the form, too. That comes before the entry session is
  // freed, so no window is left that could still use the slots.
  DestroyWindow(host);
  pump();
  liberaSessioneEntry(nullptr, library.entrySession);
  library.entrySession = nullptr;
  return 0;
}
