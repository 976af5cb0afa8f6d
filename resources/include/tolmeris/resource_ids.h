// Identifiers shared by the programs and the language resource sets: menu and
// accelerator commands, string ids and the control ids of the dialogs, one
// header per subsystem, each with a reserved range of numbers
// (resources/README.md). Read by C++ and by the resource compiler, so these
// headers hold #define and #include lines only.
//
// Within one prefix (the text up to the first '_') a number belongs to one name
// only; the consistency check of the sets refuses a number given twice, an id
// outside its header's ranges and a header that is not included here. IDC_
// names (control ids, which repeat from dialog to dialog) are exempt from the
// first rule.
#pragma once

#include "tolmeris/ids/browsing_ids.h"
#include "tolmeris/ids/convert_ids.h"
#include "tolmeris/ids/setup_ids.h"
#include "tolmeris/ids/core_ids.h"
#include "tolmeris/ids/definition_ids.h"
#include "tolmeris/ids/display_ids.h"
#include "tolmeris/ids/entry_ids.h"
#include "tolmeris/ids/examiner_ids.h"
#include "tolmeris/ids/frame_ids.h"
#include "tolmeris/ids/indexing_ids.h"
#include "tolmeris/ids/links_ids.h"
#include "tolmeris/ids/main_strings_ids.h"
#include "tolmeris/ids/maintenance_ids.h"
#include "tolmeris/ids/modify_ids.h"
#include "tolmeris/ids/permissions_ids.h"
#include "tolmeris/ids/pictures_ids.h"
#include "tolmeris/ids/query_ids.h"
#include "tolmeris/ids/searches_ids.h"
#include "tolmeris/ids/thesauri_ids.h"
#include "tolmeris/ids/folders_ids.h"
