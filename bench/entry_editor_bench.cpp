// The entry form's move between fields when one of them holds a long value
// list: Tab into a table-values field, then into a single-value table field,
// whose ft%d.tab holds 10,000 values (the editor left collected and
// destroyed, the new editor and its drop list made and filled), after the
// value file changed, with the file as it was, and into a field whose value
// file was not read before; Tab out of it again; the fill of the drop list
// alone. Natively, the reading of the value file's rows.
//
//   entry_editor_bench [--dir D] [--values 10000] [--runs 30]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry_bench_support.h"
#include "field_text.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "value_nodes.h"
#include "vessin.h"
#endif

using namespace tolmeris;
using bench::ms;
using bench::report;

namespace {

constexpr int kLength = 30;

// A value file of `count` distinct values in no order, each a record of the
// field's length ended by NUL; the last one told by `change` when it is not 0,
// so that a file written again with another change holds other bytes.
std::string valueFile(size_t count, size_t change = 0) {
  std::string bytes;
  bytes.reserve(count * kLength);
  for (size_t i = 0; i < count; ++i) {
    char record[kLength] = {};
    if (change && i + 1 == count) {
      std::snprintf(record, sizeof record, "Valore cambiato %zu", change);
    } else {
      std::snprintf(record, sizeof record, "Valore %05zu della tabella", (i * 7919) % count);
    }
    bytes.append(record, kLength);
  }
  return bytes;
}

int failed(const std::string& why) {
  std::fprintf(stderr, "entry_editor_bench: %s\n", why.c_str());
  return 1;
}

#ifdef _WIN32
using namespace tolmeris::entry;

LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
    return TRUE;
  }
  LRESULT r = 0;
  if (gestisciEditoriForm(window, message, wParam, lParam, &r)) return r;
  return DefWindowProcA(window, message, wParam, lParam);
}

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Two fields: the table values (slot 0, field 1) and an alphanumeric field
// (slot 1) beside it.
HGLOBAL entrySessionOf() {
  HGLOBAL block = win::allocBlock(sizeof(EntrySession));
  HGLOBAL slotsBlock = win::allocBlock(2 * sizeof(FieldSlot));
  win::Locked<EntrySession> e(block);
  win::Locked<FieldSlot> slots(slotsBlock);
  e->slots = slotsBlock;
  e->slotCount = 2;
  e->currentSlot = 1;
  e->valueFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0x22, "MS Sans Serif");
  const int types[] = {kTableMulti, kAlphanumeric};
  for (int i = 0; i < 2; ++i) {
    FieldSlot& s = slots.get()[i];
    std::snprintf(s.name, sizeof s.name, "Campo %d", i + 1);
    s.x = 10 + 320 * i, s.y = 10, s.width = 300, s.height = i == 0 ? 300 : 26;
    s.controlId = 101 + i;
    s.type = types[i];
    s.length = kLength;
    s.fieldNumber = i + 1;
    s.accessMode = kEditable;
  }
  return block;
}

void setCurrent(HGLOBAL block, int32_t slot) {
  win::Locked<EntrySession> e(block);
  e->currentSlot = slot;
}

// The field, and so the value file, of the table slot.
void setField(HGLOBAL block, int number) {
  win::Locked<EntrySession> e(block);
  win::Locked<FieldSlot> slots(e->slots);
  slots.get()[0].fieldNumber = number;
}

// The table slot as a field of `type` with a value: three chosen values for
// the table values, else one.
void setType(HGLOBAL block, int type) {
  win::Locked<EntrySession> e(block);
  win::Locked<FieldSlot> slots(e->slots);
  FieldSlot& s = slots.get()[0];
  if (s.type == kTableMulti) {
    liberaListaValori(s.value);
  } else if (s.value) {
    GlobalFree(s.value);
  }
  s.value = nullptr;
  s.type = type;
  if (type == kTableMulti) {
    appendValues(&s.value, {"primo valore", "secondo valore", "terzo valore"}, kLength + 1);
  } else {
    s.value = win::newText("primo valore");
  }
}

// A table field kind: its name in the report, its type, the rows of its
// drop list over those of the value file, and its fill.
struct Kind {
  const char* name;
  int type;
  size_t extraRows;
  void (*fill)(HWND form);
};
const Kind kKinds[] = {
    {"table values", kTableMulti, 4, [](HWND form) { riempiListaTabellaMulti(0, form); }},
    {"table value", kTable, 0, [](HWND form) { riempiListaTabella(0, form); }},
};
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t values = 10000, runs = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--values")) values = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--runs")) runs = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const std::string bytes = valueFile(values);
  std::printf("value file: %zu values of %d bytes\n", values, kLength);
  std::vector<double> rows;
  for (size_t r = 0; r < runs; ++r) {
    const auto t = std::chrono::steady_clock::now();
    if (entry::tableFileRows(bytes, kLength).size() != values) return failed("rows lost");
    rows.push_back(ms(t));
  }
  report("rows of the value file", rows);
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const std::string folder = databaseFolder(dir, 1);
  fs.makeDirectory(folder);
  {
    auto f = fs.open(folder + "\\ft1.tab", OpenMode::createAlways);
    if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) return failed("cannot write ft1.tab");
  }
  HGLOBAL session = win::allocBlock(sizeof(SessioneDB));
  {
    win::Locked<SessioneDB> s(session);
    s->databaseRoot = win::newText(dir);
    s->databaseCode = 1;
  }
  if (!attachLibrary(GetModuleHandleA(nullptr))) return failed("the classes cannot be registered");
  library.session = session;
  WNDCLASSA wc{};
  wc.lpfnWndProc = formProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "EditorBenchForm";
  RegisterClassA(&wc);
  HWND form = CreateWindowExA(0, "EditorBenchForm", "Tolmeris", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 400,
                              nullptr, nullptr, wc.hInstance, nullptr);
  HGLOBAL block = entrySessionOf();
  library.entrySession = block;
  library.entryWindow = form;
  if (creaEditorCampo(form, block) != 1) return failed("no editor");
  size_t change = 0;
  // Each run enters the field once after the value file changed (one value
  // replaced: read and sorted anew) and once more with the file as it was;
  // then once as the field of another value file, not read before.
  const std::string path = folder + "\\ft1.tab";
  int other = 100;
  for (const Kind& kind : kKinds) {
    setType(block, kind.type);
    std::vector<double> cold, warm, outOf, fill, unread;
    for (size_t r = 0; r < runs; ++r) {
      {
        const std::string changed = valueFile(values, ++change);
        auto f = fs.open(path, OpenMode::createAlways);
        if (!f || !f->write(0, changed.data(), changed.size()) || !f->flush()) return failed("cannot write ft1.tab");
      }
      for (std::vector<double>* into : {&cold, &warm}) {
        setCurrent(block, 0);
        auto t = std::chrono::steady_clock::now();
        if (creaEditorCampoDlg(form, block) != 1) return failed("the move into the list was refused");
        into->push_back(ms(t));
        HWND list = nullptr;
        {
          win::Locked<EntrySession> e(block);
          list = e->dropList;
        }
        if (!list || SendMessageA(list, LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(values + kind.extraRows)) {
          return failed("the drop list is not whole");
        }
        pump();
        if (into == &warm) {
          SendMessageA(list, LB_RESETCONTENT, 0, 0);
          t = std::chrono::steady_clock::now();
          kind.fill(form);
          fill.push_back(ms(t));
        }
        setCurrent(block, 1);
        t = std::chrono::steady_clock::now();
        if (creaEditorCampoDlg(form, block) != 1) return failed("the move out of the list was refused");
        outOf.push_back(ms(t));
        pump();
      }
      {
        auto f = fs.open(folder + "\\ft" + std::to_string(++other) + ".tab", OpenMode::createAlways);
        if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) return failed("cannot write a value file");
      }
      setField(block, other);
      setCurrent(block, 0);
      auto t = std::chrono::steady_clock::now();
      if (creaEditorCampoDlg(form, block) != 1) return failed("the move into the list was refused");
      unread.push_back(ms(t));
      pump();
      setCurrent(block, 1);
      if (creaEditorCampoDlg(form, block) != 1) return failed("the move out of the list was refused");
      setField(block, 1);
    }
    const std::string name = kind.name;
    report((name + ": Tab into, value file changed").c_str(), cold);
    report((name + ": Tab into, value file as before").c_str(), warm);
    report((name + ": Tab into, file not read before").c_str(), unread);
    report((name + ": Tab out of them").c_str(), outOf);
    report((name + ": fill of the drop list alone").c_str(), fill);
  }
  DestroyWindow(form);
  liberaSessioneEntry(nullptr, block);
  detachLibrary();
#endif
  return 0;
}
