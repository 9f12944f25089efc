// The main loop's fast path: a run of plain characters taken in one step.
#pragma once

#include <cstdint>

namespace mrxt {

struct RunContext;

// Copies the longest run of plain characters (32 to 127) from the input
// buffer or the push-back to the output stream inside which the byte-by-byte
// path would only advance the column, the progress count and the body length
// (and, under an attribute, encode the characters and mark their pairs): no
// pending break, no wrap or dropped space at the margin, no progress step, no
// refill of the input buffer and no switch of the output halves. What these
// need is left to the byte-by-byte path. Returns the number of bytes taken, 0
// when the next byte needs the ordinary path. Where the column lies past the
// margin, or a space was dropped there, it takes the one character that
// wraps the line instead, as the byte-by-byte path would.
int32_t copyPlainRun(RunContext& rc);

}  // namespace mrxt
