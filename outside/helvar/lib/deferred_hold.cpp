/*
 * Lets a query start without the hold, take it on first use of the files, and run again when the
 * definition's stamp moved meanwhile.
 */
#include "deferred_hold.h"

#include <utility>

namespace tolmeris::query {

DeferredHold::DeferredHold(Take take, StampDefinition stampDefinition, const FileStamp* standing)
    : take_(std::move(take)), stampDefinition_(std::move(stampDefinition)) {
  if (standing)
    standing_ = *standing;
  else
    held_ = true;
}

void DeferredHold::ensure() {
  if (held_) return;
  if (failed_ || !take_()) {
    failed_ = true;
    throw HoldNeeded{};
  }
  // Set before the stamps are compared: a mismatch then leaves the hold taken, and runHolding can
  // repeat the run under it.
  held_ = true;
  FileStamp now;
  if (!stampDefinition_(&now) || !(now == standing_)) throw HoldNeeded{};
}

bool runHolding(DeferredHold& hold, const std::function<void()>& run) {
  for (;;) {
    const bool heldBefore = hold.held();
    try {
      run();
      return true;
    } catch (const HoldNeeded&) {
      // Held now (the definition moved while deferred): once more. Or not to be had.
      if (heldBefore || hold.failed() || !hold.held()) return false;
    }
  }
}

}  // namespace tolmeris::query
