// The picture arithmetic is shared with the modification's image field.
#pragma once

#include "tolmeris/pictures/picture_geometry.h"
