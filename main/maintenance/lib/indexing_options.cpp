/*
 * Carries five option bytes between a loaded definition, the dialog's check boxes and the locked
 * definition file. The struct holds the bytes as stored, so only `checks` and `toggle` deal with
 * the inverted boxes.
 */
#include "indexing_options.h"

#include "tolmeris/byte_order.h"

namespace tolmeris::maintenance {

IndexingOptions IndexingOptions::of(const definition::Definition& d) {
  IndexingOptions o;
  o.stopWords = d.optionByte(definition::kStopWords);
  o.shortWords = d.optionByte(definition::kKeyRuleFirst);
  o.digits = d.optionByte(definition::kKeyRuleSecond);
  o.positions = d.optionByte(definition::kWordPositions);
  o.coded = d.optionByte(definition::kTextsCoded);
  return o;
}

std::array<bool, 5> IndexingOptions::checks() const {
  return {stopWords == 1, shortWords == 0, digits == 0, positions == 1, coded == 1};
}

// A byte that is neither 0 nor 1 shows as unchecked and toggles to the checked value: 2 becomes 1
// for stop words but 0 for digits.
void IndexingOptions::toggle(int box) {
  switch (box) {
    case 0: stopWords = stopWords == 1 ? 0 : 1; break;
    case 1: shortWords = shortWords == 0 ? 1 : 0; break;
    case 2: digits = digits == 0 ? 1 : 0; break;
    case 3: positions = positions == 1 ? 0 : 1; break;
    case 4: coded = coded == 1 ? 0 : 1; break;
    default: break;
  }
}

bool writeIndexingOptions(File& lock, IndexingOptions* options) {
  IndexingOptions& o = *options;
  char next[4];
  if (!lock.readExact(definition::kNextRecord, next, sizeof next)) return false;
  // The stored bytes replace the caller's before the first write, so a failed read here leaves the
  // file untouched.
  if (unpackLong(next) > 1 && (!lock.readExact(definition::kWordPositions, &o.positions, 1) ||
                               !lock.readExact(definition::kTextsCoded, &o.coded, 1)))
    return false;
  const uint8_t head[8] = {o.stopWords, o.shortWords, o.digits, o.positions, 0, 0, 0, 0};
  return lock.write(definition::kStopWords, head, sizeof head) &&
         lock.write(definition::kTextsCoded, &o.coded, 1) && lock.flush();
}

}  // namespace tolmeris::maintenance
