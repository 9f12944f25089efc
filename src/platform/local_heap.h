// Our local heap: fixed blocks from a byte budget. Every block of a run comes
// from here, so a run's memory is bounded and tests can lower the budget (or
// fail the k-th allocation) to drive the out-of-memory paths.
#pragma once

#include <cstdint>

namespace mrxt {

struct LocalBlock;  // the bookkeeping in front of every live block

constexpr uint32_t kDefaultHeapBudget = 65536;  // one 16-bit segment

struct LocalHeap {
    uint32_t budget = kDefaultHeapBudget;
    uint32_t used = 0;         // bytes of the live blocks (sizes as requested)
    uint32_t peak = 0;
    uint32_t liveBlocks = 0;
    uint32_t allocations = 0;  // calls of LocalAlloc so far
    // Fault seam: the allocation whose number (1-based) is failAt fails; with
    // failPersistent every later one fails too. 0: no injected failure.
    uint32_t failAt = 0;
    bool failPersistent = false;
    bool faultMet = false;
    LocalBlock* live = nullptr;  // the live blocks, newest first
};

void LocalInit(LocalHeap& heap, uint32_t budget);
// A block of `size` bytes, or nullptr when the budget (or the fault seam)
// refuses it. The bytes are not cleared.
void* LocalAlloc(LocalHeap& heap, uint32_t size);
// Releases a block of this heap; nullptr is ignored.
void LocalFree(LocalHeap& heap, void* block);
// LocalAlloc's bookkeeping without the block, for bytes that the caller keeps
// elsewhere in the run: counted as an allocation, refused as LocalAlloc would
// refuse it (false), else charged to the budget until LocalRefund gives it
// back.
bool LocalCharge(LocalHeap& heap, uint32_t size);
void LocalRefund(LocalHeap& heap, uint32_t size);
// Releases every block still live, so that a run that leaked leaves nothing
// behind in the host; returns how many there were.
uint32_t LocalReleaseAll(LocalHeap& heap);

}  // namespace mrxt
