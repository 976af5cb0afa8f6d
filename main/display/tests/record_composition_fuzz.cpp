// Composition over any stored text: offsets and lengths that run past the
// record, broken citations, CR and TAB anywhere; the layout shows every field
// type once, with labels and separators, on a narrow page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "record_composition.h"

namespace {

// Every byte is 7 wide whatever the font, so line breaks depend on the input alone and a failing
// input fails again.
class FixedMeasurer : public tolmeris::display::Measurer {
 public:
  int32_t width(const tolmeris::layout::PackedFont&, std::string_view text) override {
    return static_cast<int32_t>(text.size()) * 7;
  }
  tolmeris::display::FontMeasures measures(const tolmeris::layout::PackedFont&) override { return {14, 11, 2}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolmeris::display;
  // Built once, since the fuzzer calls this function over and over. The braces evaluate left to
  // right, so n++ comes last and the first field is F11, "Campo 1", number 1.
  static const std::vector<Campo> fields = [] {
    std::vector<Campo> f;
    const int types[] = {1, 4, 9, 10, 11, 13, 15, 18, 21, 22, 23, 24, 25, 30, 31};
    int n = 1;
    for (int t : types) f.push_back({"F" + std::to_string(10 + n), "Campo " + std::to_string(n), t, 20, n++});
    return f;
  }();
  // Reads `fields`, so it must stay below it. F11 alone gets a paragraph header.
  static const tolmeris::layout::LayoutEntry layout = [] {
    tolmeris::layout::LayoutEntry l;
    for (const Campo& c : fields) {
      tolmeris::layout::Item item;
      item.text = c.code == "F11" ? "Intestazione" : "";
      tolmeris::layout::SubItem s;
      s.firstText = "L: ";
      s.code = c.code;
      s.secondText = "; ";
      item.subItems.push_back(s);
      l.items.push_back(item);
    }
    return l;
  }();
  FixedMeasurer measurer;
  Sources s;
  s.fields = &fields;
  s.measurer = &measurer;
  // Widths run from 0 to 119, so zero is tried too. The byte that sets the width also stays in the
  // text.
  s.width = size > 0 ? data[0] % 120 : 40;
  s.linkedDatabase = [](const Campo&, std::string* db) {
    *db = "Altro";
    return 1;
  };
  // Answers for every key with that key twice and a relation number, so bytes of the input are
  // read again as references.
  s.passiveRelations = [](const Campo&, std::string_view key) {
    return std::optional<std::vector<std::string>>({std::string(key) + " " + std::string(key) + "  2 "});
  };
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto list = componiTestoRecord(text, layout, s)) {
    int32_t total = 0;
    altezzaRighe(*list, 0, measurer, &total);
    spezzaRigheStampa(*list, 0, measurer, s.width);
  }
  return 0;
}
