// The entry form's start on a database of 256 fields: the slots built from
// the stored layout and the user's store of 8,000 entered records opened (its
// catalogue read whole), as the form window does before it shows; under
// Windows also one full paint of that form.
//
//   entry_form_bench [--dir D] [--fields 256] [--records 8000] [--runs 50]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entry_bench_support.h"
#include "form_layout.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "value_nodes.h"
#include "vessin.h"
#endif

using namespace tolmeris;
using bench::ms;
using bench::QuietHost;
using bench::report;

namespace {

// Fields of the common kinds in turn, laid out four to a row.
definition::Definition definitionOf(size_t count) {
  definition::Definition d;
  d.options = definition::makeOptions();
  definition::FormLayout form;
  for (size_t i = 0; i < count; ++i) {
    const definition::FieldEntry f = bench::benchField(i);
    d.fields.push_back(f);
    // Field 5, for example, is in column 1 of row 1: x = 10 + 260 = 270, y = 40 + 33 = 73. Its
    // value box starts at 375, right of the caption. The last column ends at 1045, within the 1100
    // pixels of the painted bitmap.
    const auto x = static_cast<uint16_t>(10 + (i % 4) * 260), y = static_cast<uint16_t>(40 + (i / 4) * 33);
    // Each field gives two items, its caption and then its value box; the box count checked in
    // main and the bitmap's height rest on that. With 256 fields the value ids run from 101 to 356
    // and the caption ids from 500 to 755, so they do not meet.
    form.items.push_back({f.name, x, y, 100, 26, static_cast<uint16_t>(500 + i), kCaptionSlot});
    form.items.push_back({f.name, static_cast<uint16_t>(x + 105), y, 150, 26, static_cast<uint16_t>(101 + i), f.type});
  }
  d.layout = form;
  return d;
}

// The body is composed once, one value for each field in the definition's order, and every record
// gets the same one, so the callback ignores the record's index.
std::string storeOf(const std::vector<definition::FieldEntry>& fields, size_t count) {
  std::vector<std::string> values;
  for (const definition::FieldEntry& f : fields) values.push_back(f.type == kDate ? "05041998" : "valore");
  const std::string body = fdati::composeBody(values);
  return bench::storeOf(fields, count, [&](size_t) { return body; });
}

// Returns the exit code rather than exiting, so that main can write "return failed(...)" and its
// locals are still destroyed.
int failed(const std::string& why) {
  std::fprintf(stderr, "entry_form_bench: %s\n", why.c_str());
  return 1;
}

#ifdef _WIN32
// One paint of the form into a screen-sized bitmap, from slots that hold a
// value each.
double paintOnce(const entry::FormRead& form) {
  using namespace tolmeris::entry;
  // Session, slots and bitmap are made anew for each paint and stay outside the measured time.
  HGLOBAL block = win::allocBlock(sizeof(EntrySession));
  HGLOBAL slotsBlock = win::allocBlock(form.boxes.size() * sizeof(FieldSlot));
  {
    win::Locked<EntrySession> e(block);
    win::Locked<FieldSlot> slots(slotsBlock);
    e->slots = slotsBlock;
    e->slotCount = static_cast<int32_t>(form.boxes.size());
    e->background = RGB(255, 255, 255);
    e->formFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0x22, "MS Sans Serif");
    e->valueFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0x22, "MS Sans Serif");
    // No field is current, so the paint covers a form at rest.
    e->currentSlot = kNoSlot;
    for (size_t i = 0; i < form.boxes.size(); ++i) {
      const BoxLayout& b = form.boxes[i];
      FieldSlot& s = slots.get()[i];
      std::snprintf(s.name, sizeof s.name, "%s", b.name.c_str());
      s.x = b.x, s.y = b.y, s.width = b.width, s.height = b.height, s.type = b.type;
      s.accessMode = kEditable;
      if (b.type == kCaptionSlot) continue;
      // A multi-value field holds a list of values, the other kinds one text block, so each must
      // be filled by its own call. Captions were skipped above and get no value.
      if (b.type == kMulti) {
        appendValues(&s.value, {"primo", "secondo"});
      } else {
        s.value = win::newText(b.type == kDate ? "05041998" : b.type == kDecimal ? "0012|500" : "12345");
      }
    }
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Eight boxes, four captions and four value boxes, make a row of 33 pixels. For 256 fields that
  // is 512 / 8 + 1 = 65 rows, so 40 + 2145 = 2185 pixels. The bitmap is made from the screen's
  // context because a new memory context is monochrome.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1100, 40 + 33 * static_cast<int>(form.boxes.size() / 8 + 1));
  HGDIOBJ old = SelectObject(dc, bitmap);
  const auto t = std::chrono::steady_clock::now();
  disegnaCampiEntry(nullptr, block, dc);
  // GDI may batch drawing calls; flushing before the clock is read counts their work in this
  // paint.
  GdiFlush();
  const double took = ms(t);
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  {
    // The font handles are read from the session block, so the fonts are deleted before the block
    // is freed, and the lock ends before liberaSessioneEntry gets the handle.
    win::Locked<EntrySession> e(block);
    DeleteObject(e->formFont);
    DeleteObject(e->valueFont);
  }
  liberaSessioneEntry(nullptr, block);
  return took;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t fieldCount = 256, records = 8000, runs = 50;
  // Arguments are read in pairs of name and value. An unknown name is passed over with its value,
  // and a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--fields")) fieldCount = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--runs")) runs = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  const definition::Definition d = definitionOf(fieldCount);
  // The definition is turned into its stored bytes once, so each run of readForm parses it as it
  // would a file's content.
  const std::string bytes = definition::writeDefinition(d);
  std::vector<entry::TableField> table;
  for (const definition::FieldEntry& f : d.fields) table.push_back({f.name, f.code, f.type, f.length, f.number});
  const std::string folder = dir + sep + "tolm_001";
  fs.makeDirectory(folder);
  const fdati::StoreFiles files = fdati::storeFiles(folder, sep);
  const std::string store = storeOf(d.fields, records);
  {
    auto f = fs.open(files.store, OpenMode::createAlways);
    if (!f || !f->write(0, store.data(), store.size()) || !f->flush()) return failed("cannot write " + files.store);
  }
  std::printf("form: %zu fields, definition %zu bytes; store: %zu records, %zu bytes\n", fieldCount, bytes.size(),
              records, store.size());
  QuietHost host;
  std::vector<double> slots, open, both;
  // Kept outside the loop because the paints below use the form read by the last run.
  entry::FormRead form;
  for (size_t r = 0; r < runs; ++r) {
    auto t = std::chrono::steady_clock::now();
    form = entry::readForm({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, table);
    slots.push_back(ms(t));
    // Checked after the time is taken. Two boxes for each field, caption and value, must come
    // back, so 512 for 256 fields.
    if (form.error || form.boxes.size() != 2 * fieldCount) return failed("the form was refused");
    t = std::chrono::steady_clock::now();
    // A new Store in every run, so each opening reads the catalogue again; its construction is
    // part of the time.
    fdati::Store s(fs, files, d.fields, host);
    if (s.apriArchivioEntry() != 1 || s.position().count != static_cast<int32_t>(records)) {
      return failed("the store was refused");
    }
    open.push_back(ms(t));
    // Added run by run, so the report is on real totals and not on a sum of two separate medians.
    both.push_back(slots.back() + open.back());
  }
  report("slots of the layout", slots);
  report("store opened", open);
  report("form ready (slots + store)", both);
#ifdef _WIN32
  std::vector<double> paint;
  for (size_t r = 0; r < runs; ++r) paint.push_back(paintOnce(form));
  report("one full paint", paint);
#endif
  return 0;
}
