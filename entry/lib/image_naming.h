// The naming of new pictures is shared with the modification's image field.
#pragma once

#include "tolmeris/entry/image_naming.h"
