// Line filling and the lazy word wrap at the right margin.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

struct WrapState {
    uint8_t carry[96] = {};  // bytes taken back in one wrap, newest first, and the break mark
    // Set when the text path dropped a space at the margin right after a
    // non-space: the next reservation for anything but a space breaks there.
    bool droppedSpaceBreak = false;
    // Which recent body positions hold the attribute byte of an attributed
    // pair; indexed by body position modulo the size, kept by the writers.
    uint8_t pairMap[64] = {};  // one bit per position, 512 positions
};

// Reserves n columns for the bytes the caller writes next; wraps the line
// first when column already lies beyond rightMargin. Returns 0.
int16_t reserveColumns(RunContext& rc, int16_t n, FileHandle file);
// The same reservation of one column, made for a space.
int16_t reserveSpaceColumn(RunContext& rc, FileHandle file);
// The last two body bytes written are an attributed character and its
// attribute byte; the wrap keeps them together.
void markAttributePair(RunContext& rc);
// The text path dropped a space at or beyond the right margin.
void noteDroppedSpace(RunContext& rc);

}  // namespace mrxt
