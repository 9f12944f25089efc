// The budgeted local heap. Each block carries its size and its place in the
// list of live blocks in front of it, so a release gives back exactly what
// the allocation took from the budget, and the end of a run can release
// whatever a faulty path left behind.
#include "platform/local_heap.h"

#include <cstddef>
#include <cstdlib>

namespace mrxt {

struct LocalBlock {
    LocalBlock* previous;
    LocalBlock* next;
    uint32_t size;
};

namespace {

constexpr size_t kBlockHeader = 32;  // keeps the block aligned for any use
static_assert(sizeof(LocalBlock) <= kBlockHeader, "the block header must fit in front of the block");

LocalBlock* headerOf(void* block) {
    return reinterpret_cast<LocalBlock*>(static_cast<unsigned char*>(block) - kBlockHeader);
}

void unlink(LocalHeap& heap, LocalBlock* b) {
    if (b->previous != nullptr) {
        b->previous->next = b->next;
    } else {
        heap.live = b->next;
    }
    if (b->next != nullptr) b->next->previous = b->previous;
}

}  // namespace

void LocalInit(LocalHeap& heap, uint32_t budget) {
    heap = LocalHeap{};
    heap.budget = budget;
}

namespace {

// The checks every allocation passes, counted once per request.
bool allocationAllowed(LocalHeap& heap, uint32_t size) {
    ++heap.allocations;
    if (heap.failAt != 0 &&
        (heap.allocations == heap.failAt || (heap.failPersistent && heap.allocations > heap.failAt))) {
        heap.faultMet = true;
        return false;
    }
    return size <= heap.budget - heap.used;
}

void charge(LocalHeap& heap, uint32_t size) {
    heap.used += size;
    if (heap.used > heap.peak) heap.peak = heap.used;
    ++heap.liveBlocks;
}

}  // namespace

bool LocalCharge(LocalHeap& heap, uint32_t size) {
    if (!allocationAllowed(heap, size)) return false;
    charge(heap, size);
    return true;
}

void LocalRefund(LocalHeap& heap, uint32_t size) {
    heap.used -= size;
    --heap.liveBlocks;
}

void* LocalAlloc(LocalHeap& heap, uint32_t size) {
    if (!allocationAllowed(heap, size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
    if (raw == nullptr) return nullptr;
    auto* b = reinterpret_cast<LocalBlock*>(raw);
    b->size = size;
    b->previous = nullptr;
    b->next = heap.live;
    if (heap.live != nullptr) heap.live->previous = b;
    heap.live = b;
    charge(heap, size);
    return raw + kBlockHeader;
}

void LocalFree(LocalHeap& heap, void* block) {
    if (block == nullptr) return;
    LocalBlock* b = headerOf(block);
    unlink(heap, b);
    heap.used -= b->size;
    --heap.liveBlocks;
    std::free(b);
}

uint32_t LocalReleaseAll(LocalHeap& heap) {
    uint32_t released = 0;
    while (heap.live != nullptr) {
        LocalBlock* b = heap.live;
        unlink(heap, b);
        heap.used -= b->size;
        --heap.liveBlocks;
        std::free(b);
        ++released;
    }
    return released;
}

}  // namespace mrxt
