// A structure field of 256 repetitions by 20 sub-fields (texts, integers,
// currency, decimals, dates and a multi-valued sub-field): its values split
// into the grid's cells and composed back, as the structure dialogs do
// when they open and on OK. Natively.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/entry/structure_values.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::entry;

int main() {
  const int kinds[] = {kAlphanumeric, kInteger, kCurrency, kDecimal, kDate};
  std::vector<SubField> subFields;
  for (int i = 0; i < 20; ++i) subFields.push_back({i == 19 ? 8 : kinds[i % 5], i % 5 == 0 ? 30 : 12});
  std::vector<std::string> values;
  for (size_t row = 0; row < kStructureRows; ++row) {
    std::string value;
    for (size_t c = 0; c < subFields.size(); ++c) {
      if (c) value += '|';
      switch (subFields[c].type) {
        case kInteger: value += "000000000042"; break;
        case kCurrency: value += "000001234567"; break;
        case kDecimal: value += "00000012,500"; break;
        case kDate: value += "05032024"; break;
        case 8: value += "uno#due#tre#"; break;
        default: value += "riga " + std::to_string(row) + " colonna " + std::to_string(c);
      }
    }
    values.push_back(value);
  }
  std::vector<double> split, composed;
  size_t kept = 0;
  for (int run = 0; run < 200; ++run) {
    auto start = bench::Clock::now();
    const StructureGrid grid = scomponiValoriStruttura(subFields, values);
    split.push_back(bench::ms(start));
    start = bench::Clock::now();
    const std::vector<std::string> back = componiValoriStruttura(subFields, grid);
    composed.push_back(bench::ms(start));
    if (back != values) {
      std::printf("the composed values differ from the split ones\n");
      return 1;
    }
    kept += back.size();
  }
  bench::report("split 256 x 20 into cells", split);
  bench::report("compose 256 x 20 back", composed);
  std::printf("(%zu values composed in all)\n", kept);
  return 0;
}
