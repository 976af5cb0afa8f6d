// The two update roads of the link file, each one update session of the
// database (update_session.h): the commit of the links staged in the work
// file behind a record's chain, and the rewrite of a record's links edited
// in the link editor. fpnt.pnt and pntlink.pnt are written only through the
// session's journal: every byte overwritten (a chain head, the next offset
// of a chain's last link, a state byte, a label) has its before-image on
// disk first, and the links appended past the file's end are unreachable
// until the journalled write that chains them. An update cut short at any
// point is undone by the replay of the next opening; one that ends closes
// the journal with the mark "T".
#pragma once

#include <cstdint>
#include <span>

#include "tolmeris/file_system.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::links {

// The journal's operation of a link update: before-images that the replay
// writes back, as it does a record rewrite's.
inline constexpr int16_t kLinkUpdate = update::kRecordRewrite;

// Commits the valid links of the work file behind the chain of `record`
// (commitLinks) and closes the session. Every result but `done` and
// `nothing` has been reported ("F002", "F003" a damaged file, "F008",
// naming it); after ioError the session is given up, so that what was
// written is undone by the replay.
WriteResult commitStagedLinks(update::Session& session, File& work, int32_t record, const update::Report& report);

// Rewrites the valid links of record `record`'s chain by `edits`, unless the
// chain no longer begins with `expected` (editLinks), and closes the
// session. `nothing` when the record has no chain. changedMeanwhile is
// reported as "F003" naming the link file, nothing written.
WriteResult editRecordLinks(update::Session& session, int32_t record, std::span<const LinkEdit> edits,
                            std::span<const Link> expected, const update::Report& report);

}  // namespace tolmeris::links
