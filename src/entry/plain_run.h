// The main loop's fast path: a run of plain characters taken in one step.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "input/fields.h"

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
//
// On entry:
// - nothing is asked of the caller: where the run has been cancelled, the
//   output stream is closed or the run goes byte by byte, nothing is taken;
// - pushed-back bytes are taken first, where lookPushedBack finds them (none
//   overflowed into a spill queue), then the read buffer's quiet run.
// On return, for the n bytes taken:
// - the input has moved on by n, and the progress count by n, with no step
//   reached (the quiet run and quietCountLength bound it);
// - the output holds what writeText would have put for them, the half never
//   filled (the byte that fills it is left to writeText), the pair marks,
//   column, line count, line start and dropped-space break as the
//   byte-by-byte path leaves them;
// - workBuffer[0] holds the last byte the byte-by-byte path would leave
//   there (see ConversionState).
int32_t copyPlainRun(RunContext& rc);

// copyPlainRun for the main loop: where the run ends in front of a command
// whose ESC, GS and token stand whole in the read buffer, clear of the
// progress step, the command's first five bytes are taken and counted with
// the run, as the loop's own look would take them next, and the token goes
// into buffer[0, 4) with the zero behind it. True when the command was taken.
bool copyPlainRunAndToken(RunContext& rc, uint8_t* buffer);

// The ESC and the GS that open a command, looked at together.
inline bool leadsCommand(const uint8_t* at) {
    constexpr uint16_t kLead = std::endian::native == std::endian::little ? kEsc | kGs << 8 : kEsc << 8 | kGs;
    uint16_t lead;
    std::memcpy(&lead, at, sizeof lead);
    return lead == kLead;
}

// The token behind the ESC and GS at `at` and the zero behind it, which the
// dispatcher sets too, in one store. The byte read behind the token, masked
// off, lies in the read buffer or in the spare bytes every stream block has.
inline void copyCommandToken(const uint8_t* at, uint8_t* buffer) {
    constexpr uint32_t kTokenBytes = std::endian::native == std::endian::little ? 0x00FFFFFF : 0xFFFFFF00;
    uint32_t token;
    std::memcpy(&token, at + 2, sizeof token);
    token &= kTokenBytes;
    std::memcpy(buffer, &token, sizeof token);
}

}  // namespace mrxt
