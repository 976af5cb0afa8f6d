// The indexing options of a database as fdef.def keeps them in block 1:
// stop words left out (533), short words indexed (534), the digits mode
// (535), word positions kept (536), a zero long (537-540) and the texts
// coded (550). The options dialog shows and toggles them; its OK writes
// them through the database lock, its Cancel gives back what it found.
#pragma once

#include <array>
#include <cstdint>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::maintenance {

struct IndexingOptions {
  uint8_t stopWords = 0;   // 1: the stop-word list's words are not indexed
  uint8_t shortWords = 0;  // 1: words under three characters are indexed
  uint8_t digits = 0;      // 1: all-digit words are indexed
  uint8_t positions = 0;   // 1: word positions are stored
  uint8_t coded = 0;       // 1: record texts are stored coded
  bool operator==(const IndexingOptions&) const = default;

  static IndexingOptions of(const definition::Definition& definition);
  // The dialog's check boxes (stop words, short words, digits, word
  // positions, coding, in that order): checked means the option's "on"
  // value except for short words and digits, whose boxes say "not indexed".
  std::array<bool, 5> checks() const;
  // Toggles the option of box `box` (0-4).
  void toggle(int box);
};

// Writes the options at 533-540 and 550 of the definition held by the lock,
// and flushes: false when a read or write failed. When the database already
// holds records (another user indexed since the dialog opened), its coding
// and word-positions bytes stay as stored, since its texts and positions
// were written under them; *options becomes what the file now holds.
bool writeIndexingOptions(File& lock, IndexingOptions* options);

}  // namespace tolmeris::maintenance
