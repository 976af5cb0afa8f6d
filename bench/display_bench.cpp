// Composition of records into display lists: generated legislative records
// of growing text size composed through a layout of every field, with a
// fixed-width measurer (the text measures of a real device are not timed
// here), and the row breaking of one long text.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "legislative_records.h"
#include "record_composition.h"
#include "tolmeris/record_store.h"

using namespace tolmeris;
using namespace tolmeris::display;

namespace {

class FixedMeasurer : public Measurer {
 public:
  int32_t width(const layout::PackedFont&, std::string_view text) override {
    return static_cast<int32_t>(text.size()) * 7;
  }
  size_t fit(const layout::PackedFont&, std::string_view text, int32_t room) override {
    return std::min(text.size(), static_cast<size_t>(std::max(room, 0) / 7));
  }
  FontMeasures measures(const layout::PackedFont&) override { return {16, 13, 2}; }
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  const std::vector<Campo> fields = bench::legislativeFields();
  const layout::LayoutEntry l = bench::everyFieldLayout(fields);
  FixedMeasurer measurer;
  Sources sources;
  sources.fields = &fields;
  sources.measurer = &measurer;
  sources.width = 567;  // 150 mm at 96 dots per inch
  std::printf("text bytes  records  records/s  nodes/record\n");
  for (size_t size : {1000u, 5000u, 50000u}) {
    std::vector<std::string> texts;
    for (uint32_t r = 0; r < 200; ++r) {
      texts.push_back(records::composeRecordText(
          {"Legge", "45", "30111995", "Norme in materia di paesaggio", bench::legislativeBody(size, r),
           "5009503120045000000003002\r\n1009511300045000000000000", "0001500000"}));
    }
    size_t nodes = 0;
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    while (seconds(start) < 1.0) {
      for (const std::string& t : texts) nodes += componiTestoRecord(t, l, sources)->size();
      ++rounds;
    }
    const double s = seconds(start);
    const size_t composed = static_cast<size_t>(rounds) * texts.size();
    std::printf("%10zu  %7zu  %9.0f  %12.1f\n", size, composed, composed / s, double(nodes) / composed);
  }
  // One text of 2 MB in a single line: every row is cut off the list's last node.
  ListaRighe list(1);
  std::string one = bench::legislativeBody(2 << 20, 7);
  for (char& c : one) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  list[0].text = one;
  const auto start = std::chrono::steady_clock::now();
  spezzaRigheLista(list, 0, measurer, 567);
  std::printf("2 MB line broken into %zu rows in %.3f s\n", list.size(), seconds(start));
  return 0;
}
