// Spill queues: byte stores in a heap block that move their older bytes to a
// temporary file when the block is full, and give the bytes back newest first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/conversion_state.h"

namespace mrxt {

struct InputRun;

constexpr int kSpillSlots = 74;
// "QX", minute, second and hundredths of up to two digits each, ".TMP", and
// the terminating zero.
constexpr size_t kSpillNameCapacity = 2 + 6 + 4 + 1;

struct SpillQueueRecord;  // lives at the start of the queue's heap block

struct SpillSlot {
    SpillQueueRecord* queue = nullptr;  // nullptr: the slot is empty
    // The temporary file's own name, when it has one; it lies in the
    // directory of the run's intermediate file, which stays the same for the
    // whole run. Left uncleared until the slot is taken.
    char fileName[kSpillNameCapacity];
};

struct SpillTable {
    SpillSlot slots[kSpillSlots];
    int16_t liveCount = 0;
    // Where a spill file's whole path is put together to open or delete it.
    char path[kPathCapacity];
};

// The new queue's identifier, or -1 when none can be made.
int16_t createSpillQueue(InputRun& rc, int16_t size);
int16_t pushSpillByte(InputRun& rc, uint8_t byte, int16_t queue);
// The newest byte, 0 to 255, or -1 when the queue is empty.
int16_t popSpillByte(InputRun& rc, int16_t queue);
int16_t destroySpillQueue(InputRun& rc, int16_t queue);
// Destroys every queue still alive, with its file (end of a run).
void destroyAllSpillQueues(InputRun& rc);
// Writes into name (capacity bytes) a file name that is free at the time of
// the call, in the directory of path. Returns false when no name fits or none
// is free.
bool makeSpillFileName(InputRun& rc, const char* path, char* name, size_t capacity);

}  // namespace mrxt
