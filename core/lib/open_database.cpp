/*
 * Reads and writes single 32-bit counters in the lock file, where the Counter value is itself the
 * byte offset; a writer may leave the flush for later.
 */
#include "tolmeris/open_database.h"

#include "tolmeris/byte_order.h"

namespace tolmeris::definition {

bool readCounter(File& lock, Counter counter, int32_t* value) {
  uint8_t bytes[4];
  if (!lock.readExact(static_cast<size_t>(counter), bytes, sizeof bytes)) return false;
  *value = unpackLong(bytes);
  return true;
}

bool writeCounter(File& lock, Counter counter, int32_t value, bool flush) {
  uint8_t bytes[4];
  packLong(value, bytes);
  return lock.write(static_cast<size_t>(counter), bytes, sizeof bytes) && (!flush || lock.flush());
}

}  // namespace tolmeris::definition
