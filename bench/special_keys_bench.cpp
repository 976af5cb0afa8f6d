// The readable forms of special keys: law-reference keys turned into their
// citations and kept once per citation, as the special key list shows a page
// of them, counted per second; and the citations of key patterns that the
// query dialog writes into its display text.
//
//   special_keys_bench [--keys 200000]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "act_terms.h"
#include "bench_timing.h"
#include "tolmeris/citation.h"

using namespace tolmeris;

namespace {

// A law-reference key of a random act: kind, body, date, number, article.
std::string randomKey(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  static const char kinds[] = "123456789AB";
  static const char* regions[] = {"FV", "LA", "TO", "MA", "CA", "PI", "LO", "VE"};
  static const char* ministries[] = {"BC", "LP", "TE", "FI", "IN", "SA"};
  const char kind = kinds[pick(11)];
  char key[32];
  const char* body = kind == '2' ? regions[pick(8)] : (kind == '3' || kind == '7') ? ministries[pick(6)] : "00";
  const int year = 50 + pick(50), month = 1 + pick(12), day = 1 + pick(28);
  if (kind == '8' || kind == 'B') {
    std::snprintf(key, sizeof key, "%c%s%02d%02d%02d%010d000000", kind, body, year, month, day, pick(100000));
  } else {
    std::snprintf(key, sizeof key, "%c%s%02d%02d%02d%04d000000%03d%03d", kind, body, year, month, day, pick(2000),
                  pick(4) == 0 ? 0 : pick(60), pick(5) == 0 ? 0 : pick(3));
  }
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 200000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--keys")) count = std::strtoull(argv[i + 1], nullptr, 10);
  std::mt19937 rng(57);
  std::vector<std::string> keys(count);
  for (std::string& k : keys) k = randomKey(rng);
  // One key in five differs from the one before only in a paragraph of no
  // article, which no citation shows: the list keeps the first of the two.
  for (size_t i = 4; i < keys.size(); i += 5) {
    keys[i - 1].replace(19, 6, "000000");
    keys[i] = keys[i - 1];
    keys[i][24] = '1';
  }

  // Citations made and kept once, page by page as the list shows them.
  constexpr size_t kPage = 32767;
  size_t shown = 0;
  std::string text;
  const auto start = bench::Clock::now();
  for (size_t first = 0; first < keys.size(); first += kPage) {
    std::unordered_set<std::string> page;
    for (size_t i = first; i < std::min(keys.size(), first + kPage); ++i) {
      if (citation::formattaEstremi(keys[i], &text) != citation::Problem::none) continue;
      if (page.insert(text).second) ++shown;
    }
  }
  const double s = bench::seconds(start);
  std::printf("law-reference citations: %zu keys, %zu shown, %.3f s, %.0f keys/s\n", keys.size(), shown, s,
              static_cast<double>(keys.size()) / s);

  // Citations of patterns: each key with its paragraph and article left open.
  const auto patternStart = bench::Clock::now();
  size_t length = 0;
  for (std::string k : keys) {
    for (size_t i = 19; i < k.size(); ++i) k[i] = '?';
    length += ascora::testoRiferimentoQuery(k).size();
  }
  const double ps = bench::seconds(patternStart);
  std::printf("pattern citations: %zu patterns, %.3f s, %.0f patterns/s (%zu characters)\n", keys.size(), ps,
              static_cast<double>(keys.size()) / ps, length);
  return 0;
}
