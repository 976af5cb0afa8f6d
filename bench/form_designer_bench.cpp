// The form designer on a form of 256 fields (512 boxes): the save of the
// layout into fdef.def (boxes checked and sorted, the definition rewritten
// whole under the update journal and its lock handle), and under Windows one
// paint of the designer's surface with every box selected, as a drag's end
// repaints it.
//
//   form_designer_bench [--dir D] [--fields 256] [--runs 30]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "form_designer.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/indexing/indexing_host.h"

#ifdef _WIN32
#include <windows.h>

#include "designer_state.h"
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using bench::ms;
using bench::report;

namespace {

// Builds a form of count fields with two boxes each, a caption and an input to its right, four
// fields to a row. For i = 5, x is 10 + 260 = 270, y is 40 + 33 = 73, and the boxes take the
// numbers 111 and 112. Since y is a uint16_t, it holds up to 7,940 fields before it wraps.
definition::Definition definitionOf(size_t count) {
  definition::Definition d;
  d.header = definition::makeHeader("Banco", 1, 1, 2024, 0, 0, 0, {});
  d.options = definition::makeOptions();
  definition::FormLayout form;
  for (size_t i = 0; i < count; ++i) {
    definition::FieldEntry f;
    f.number = static_cast<uint16_t>(i + 1);
    f.name = "Campo numero " + std::to_string(i + 1);
    f.code = "C" + std::to_string(100 + i % 900).substr(0, 2);
    f.type = i % 7 == 3 ? kNormativeLink : kAlphanumeric;
    f.length = 20;
    d.fields.push_back(f);
    const auto x = static_cast<uint16_t>(10 + (i % 4) * 260), y = static_cast<uint16_t>(40 + (i / 4) * 33);
    form.items.push_back({f.name, x, y, 100, 26, static_cast<uint16_t>(101 + 2 * i), kCaptionSlot});
    // Starts 105 right of a caption 100 wide and ends at x + 225, which leaves 35 free before the
    // next column. The last value is the field's own type, where the caption has kCaptionSlot.
    form.items.push_back({f.name, static_cast<uint16_t>(x + 105), y, 120, 26, static_cast<uint16_t>(102 + 2 * i), f.type});
  }
  d.layout = form;
  return d;
}

int failed(const std::string& why) {
  std::fprintf(stderr, "form_designer_bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t fieldCount = 256, runs = 30;
  // Options are taken in pairs: a last option without a value is ignored, and so is an unknown one
  // with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--fields")) fieldCount = std::strtoull(argv[i + 1], nullptr, 10);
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
  const std::string bytes = definition::writeDefinition(d);
  const std::string folder = dir + sep + "tolm_designer" + sep;
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  const std::string path = folder + "fdef.def";
  {
    // The handle lives only in this block, because each timed save opens the same path with
    // Share::none.
    auto f = fs.open(path, OpenMode::createAlways);
    if (!f || !f->write(0, bytes.data(), bytes.size()) || !f->flush()) return failed("cannot write " + path);
  }
  const entry::designer::Design design =
      entry::designer::caricaCaselle({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  if (design.error) return failed("the layout was refused");
  std::printf("form: %zu fields, %zu boxes, definition %zu bytes\n", fieldCount, design.slots.size(), bytes.size());
  indexing::IndexingHost host;
  const update::Report quiet = [](const char* code, const std::string& insert, const std::string&) {
    std::fprintf(stderr, "message %s %s\n", code, insert.c_str());
  };
  std::vector<double> saves;
  for (size_t r = 0; r < runs; ++r) {
    // A fresh copy in each run keeps the shifts from adding up: a box at x 10 is asked to 10, 11,
    // 12, then 10 again. The copying stays outside the timed part.
    std::vector<entry::designer::DesignSlot> slots = design.slots;
    // Every box moved a little, so that each save writes a new layout.
    for (auto& s : slots) entry::designer::placeAt(s, s.x + static_cast<int>(r % 3), s.y, s.width, s.height);
    // The clock covers taking and releasing the exclusive handle as well as the save itself.
    const auto t = std::chrono::steady_clock::now();
    auto lock = fs.open(path, OpenMode::readWrite, Share::none);
    if (!lock) return failed("cannot open " + path);
    const update::Database db{fs, folder, d, *lock, 1, 1252};
    const int result = entry::designer::salvaLayout(db, host, design.place, design.font, design.colour, slots, 1100, quiet);
    // Releases the file before the next run asks for it alone again; db was built on *lock and
    // must not be used after this.
    lock.reset();
    saves.push_back(ms(t));
    if (result != 1) return failed("the save failed");
  }
  report("layout saved (512 boxes)", saves);
#ifdef _WIN32
  entry::Designer designer;
  designer.slots = design.slots;
  designer.selected.assign(designer.slots.size(), true);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, since a new memory DC holds a monochrome bitmap and would yield
  // another. For 256 fields the height is 40 + 33 * 65 = 2185, and the last row ends at 2145.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1100, 40 + 33 * static_cast<int>(fieldCount / 4 + 1));
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<double> paints;
  for (size_t r = 0; r < runs; ++r) {
    const auto t = std::chrono::steady_clock::now();
    entry::paintDesigner(nullptr, designer, dc);
    // GDI batches drawing calls, so without the flush the clock could stop before the paint is
    // done.
    GdiFlush();
    paints.push_back(ms(t));
  }
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  report("one paint, 512 boxes selected", paints);
#endif
  return 0;
}
