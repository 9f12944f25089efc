// The conversion driver: one run from the start values to the closing.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

// vector[1] is the document path, vector[2] on are option strings.
StatusCode runConversion(RunContext& rc, int count, char** vector);

}  // namespace mrxt
