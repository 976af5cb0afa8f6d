// Writes replacement lists as committed runs write them, for the fuzz
// target of their parser to start from: a full run's, an incremental run's
// with copies and patches of two widths, and the same as a list written
// before the log's length was kept.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "replacement_list.h"

using namespace tolmeris::indexing;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Replacement full;
  full.full = true;
  full.first = 1, full.next = 41, full.live = 40, full.textBase = 0, full.logBase = 0;
  full.date = "01/03/24";
  full.input = "C:\\dati\\leggi.txt";
  Replacement added;
  added.first = 41, added.next = 45, added.live = 43, added.textBase = 9120, added.logBase = 2400;
  added.date = "02/03/24";
  added.input = "C:\\dati\\nuove.txt";
  added.copies = {{"find1.new", "find1.ind"}, {"fstrbin1.new", "fstrbin1.pnt"}};
  PatchSet keys{"find2.ind", 5, {}, {}};
  keys.add(0, "abcde");
  keys.add(uint64_t{1} << 33, std::string("\0\xFF\x01\x02\x03", 5));
  PatchSet links{"fadj1.ind", 4, {}, {}};
  links.add(96, std::string("\x10\0\0\0", 4));
  added.patches = {keys, links};
  // A list written before the log's length was kept: its numbers line lacks the last number.
  std::string older = added.serialise();
  const size_t numbersEnd = older.find('\n', older.find('\n') + 1);
  const size_t lastBlank = older.rfind(' ', numbersEnd);
  older.erase(lastBlank, numbersEnd - lastBlank);
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"full", full.serialise()}, {"incremental", added.serialise()}, {"older", older}};
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return 1;
  }
  return 0;
}
