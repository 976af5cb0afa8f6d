// The composer's declarations stand where other deliverables include them.
#pragma once

#include "tolmeris/links/line_composer.h"
