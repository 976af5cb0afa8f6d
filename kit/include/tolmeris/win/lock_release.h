// The database lock's release, told to the other processes of this machine.
//
// The lock is fdef.def held open alone; a process that finds it held retries
// its open after pauses that grow to 32 ms. A process that lets the lock go
// also pulses an event named after the file, so that the waits of this
// machine end at once instead of at the end of their pause. The event is
// only a hint: a wait that misses it (another machine, a path spelled
// otherwise, a pulse before the wait) retries after its pause as before.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::win {

// Whether `path` names a database's definition file.
bool isDefinitionFile(const std::string& path);

// Wakes the waits for the lock on `definitionPath` now under way on this machine.
void announceLockReleased(const std::string& definitionPath);

// Waits `milliseconds`, or less when the lock on `definitionPath` is let go
// meanwhile: true when the wait ended on a release.
bool pauseForLock(const std::string& definitionPath, DWORD milliseconds);

}  // namespace tolmeris::win
