// The conversion driver: one run from the start values to the closing.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct RunContext;

// Fills rc.state.headerBlock with its defaults, writes it as the placeholder
// and the two opening body bytes; 0, or 4 when the placeholder cannot be written.
int16_t initHeaderBlock(RunContext& rc, uint8_t* workBuffer);

// vector[1] is the document path, vector[2] on are option strings.
StatusCode runConversion(RunContext& rc, int count, char** vector);

}  // namespace mrxt
