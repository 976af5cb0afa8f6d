// The value rules by field type live in the core, shared with data entry.
#pragma once

#include "tolmeris/value_rules.h"
