// The extra bytes of the entry form's window ("ChildEntryClass"): pointer-
// sized slots, read by the data-entry library and by the main program's
// scanner hand-off, which delivers a scanned picture to the form's image
// field.
#pragma once

#include <cstddef>

namespace tolmeris::entry_window {

inline constexpr size_t kSlotSize = sizeof(void*);
// The image browser panel made with the form (0: none).
inline constexpr int kBrowserPanel = 0;
// The window of the form's image field (0: the form has none).
inline constexpr int kImageField = static_cast<int>(kSlotSize);
inline constexpr int kExtraBytes = static_cast<int>(2 * kSlotSize);

}  // namespace tolmeris::entry_window
