// The record body's helpers are shared with the modification library.
#pragma once

#include "tolmeris/entry/record_body.h"
