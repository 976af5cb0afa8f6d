// The walk of an image field's names is shared with the modification's image field.
#pragma once

#include "tolmeris/entry/image_list.h"
