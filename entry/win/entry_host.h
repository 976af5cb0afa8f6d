// What the store of entered records asks of the library: messages through
// the message service, questions and the wait for a file held by another
// user.
#pragma once

#include "tolmeris/entry_host.h"

namespace tolmeris::entry {

EntryHost& win32EntryHost();

}  // namespace tolmeris::entry
