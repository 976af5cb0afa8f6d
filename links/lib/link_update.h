// The update roads of the link file, each one update session of the
// database (update_session.h): the commit of the links staged in the work
// file behind a record's chain, the rewrite of a record's links edited in
// the link editor, and the deletion of every link. fpnt.pnt and pntlink.pnt are written only through the
// session's journal: every byte overwritten (a chain head, the next offset
// of a chain's last link, a state byte, a label) has its before-image on
// disk first, and the links appended past the file's end are unreachable
// until the journalled write that chains them. An update cut short at any
// point is undone by the replay of the next opening; one that ends closes
// the journal with the mark "T".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tolmeris/file_system.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::links {

// The journal's operation of a link update: before-images that the replay
// writes back, as it does a record rewrite's.
inline constexpr int16_t kLinkUpdate = update::kRecordRewrite;

// Commits the valid links of the work file `work` (named `workName`) behind
// the chain of `record` (commitLinks) and closes the session. Every result
// but `done` and `nothing` has been reported ("F002", "F003" a damaged file,
// "F008", naming it); after ioError the session is given up, so that what
// was written is undone by the replay. A work file that cannot be read or
// is not a work file of links is refused before any database file is opened.
WriteResult commitStagedLinks(update::Session& session, File& work, const std::string& workName, int32_t record,
                              const update::Report& report);

// Rewrites the valid links of record `record`'s chain by `edits`, unless the
// chain no longer begins with `expected` (editLinks), and closes the
// session. `nothing` when the record has no chain. changedMeanwhile is
// reported as "F003" naming the link file, nothing written.
WriteResult editRecordLinks(update::Session& session, int32_t record, std::span<const LinkEdit> edits,
                            std::span<const Link> expected, const update::Report& report);

// Deletes every link of the database (clearChainHeads) and closes the
// session: both chain heads of every fpnt.pnt entry become -1 through the
// journal, and only once the session is closed is the link file emptied,
// its links unreachable by then. Cut before the close, the replay gives
// every head back; cut after it, the links are gone and the link file's
// bytes are unreachable space. "F002" when a file cannot be opened (nothing
// written), "F003" a read of fpnt.pnt that fails, "F008" a write, naming
// the file; ioError then.
WriteResult clearDatabaseLinks(update::Session& session, const update::Report& report);

}  // namespace tolmeris::links
