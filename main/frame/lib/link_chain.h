// The link state of a record, read from pntlink.pnt by the core's chain walk.
#pragma once

#include "tolmeris/link_chain.h"

namespace tolmeris::frame {

using links::kNoLinkInUse;
using links::kNoValidLink;
using links::linkState;

}  // namespace tolmeris::frame
