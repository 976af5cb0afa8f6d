// Keeping the display layouts of a database in step with its fields: a
// field's code renamed, a field removed, a field appended, in every layout
// of the database's flayout.def and of the user's llayout.def. A file is
// rewritten whole into a work copy: its default layout first, then the others
// in file order, layouts without a name dropped.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "field_list.h"
#include "tolmeris/file_system.h"
#include "tolmeris/layout_file.h"

namespace tolmeris::definer {

// Every placed field with the old code takes the new one; the layout's own
// field reference stays.
void renameLayoutCode(layout::LayoutEntry& entry, const std::string& oldCode, const std::string& newCode);

// The field leaves every item; an item left without fields goes; a field
// reference to it is cleared.
void removeLayoutField(layout::LayoutEntry& entry, const std::string& code);

// A new last item with the field alone: empty texts, colours 0, the field's
// three fonts of height 8, the item's own font of height -17.
void appendLayoutField(layout::LayoutEntry& entry, const std::string& code);

enum class LayoutFile { database, user };
enum class LayoutChange { rename, remove, append };

// The rewritten file, or nullopt when the file is damaged (a head or an
// entry that does not lie in the file, items that do not add up) or when its
// default layout has no name and the change cannot go on without it (every
// change of the database's file, and a rename in a user's file; a user's
// file drops that entry and goes on).
std::optional<std::string> rewriteLayouts(std::span<const uint8_t> file, LayoutFile kind, LayoutChange change,
                                          const std::function<void(layout::LayoutEntry&)>& apply);

// The file operation: reads `source`, writes the rewritten layouts to `work`
// (the local flayout.tmp or llayout.tmp) for the commit of a restructuring
// to install. A user who has no llayout.def has nothing to rewrite: 1.
// "F002" with the name when a file cannot be read or written; -1 on any
// failure (without a message for a damaged file).
int rewriteLayoutFile(FileSystem& fs, const std::string& source, const std::string& work, LayoutFile kind,
                      LayoutChange change, const std::function<void(layout::LayoutEntry&)>& apply, MessageSink& sink);

}  // namespace tolmeris::definer
