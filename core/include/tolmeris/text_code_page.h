// The code page of a database's texts. The definition of a database names no
// language, and its texts are bytes: 1252 (Italian, English) and 1253 (Greek)
// agree on ASCII and give the other bytes different letters. The texts tell
// which they were written in: a Greek word is a run of two or more bytes
// above 0xB7 with no ASCII letter in it, while a Latin word with an accent
// carries it beside ASCII letters (an Italian "citta" with a grave a, a
// "perche" with an acute e). A word of one such byte tells nothing: 0xE8 is
// the Italian e with a grave accent and the Greek theta alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris {

inline constexpr int kLatinCodePage = 1252;
inline constexpr int kGreekCodePage = 1253;

// Counts of the words that tell a code page, over any number of texts.
class CodePageEvidence {
 public:
  void weigh(std::string_view text);
  int32_t greekWords() const { return greek_; }
  int32_t latinWords() const { return latin_; }
  // 1253 when more words tell Greek, 1252 when more tell Latin, `fallback`
  // when the texts do not tell (none of their words does, or as many each way).
  int decide(int fallback) const;

 private:
  int32_t greek_ = 0;
  int32_t latin_ = 0;
};

// How much of a database the choice reads: its field names and the first
// live records, up to these limits.
struct CodePageSample {
  int32_t records = 32;
  size_t bytes = 256 * 1024;
};

// The code page of the texts of the database in `folder` (ending with the
// path separator): its field names (all of its fields in order, as many as
// the offsets in front of each record text) and the values of the records
// read through fpnt.pnt and ftext.ind (decoded when `coded`). Reads silently:
// a missing, busy or damaged file or record adds no evidence (the display
// reports those when it reads them).
int databaseCodePage(FileSystem& fs, const std::string& folder, bool coded, const std::vector<std::string>& fieldNames,
                     int fallback, const CodePageSample& sample = {});

// The character set of a logical font that draws texts of a code page: 161
// for 1253, 0 (ANSI) for 1252.
uint8_t charSetOfCodePage(int codePage);

}  // namespace tolmeris
