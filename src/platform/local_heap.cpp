// The budgeted local heap. Each block carries its size in front of it, so a
// release gives back exactly what the allocation took from the budget.
#include "platform/local_heap.h"

#include <cstdlib>
#include <cstring>

namespace mrxt {

namespace {
constexpr size_t kBlockHeader = 16;  // keeps the block aligned for any use
}

void LocalInit(LocalHeap& heap, uint32_t budget) {
    heap = LocalHeap{};
    heap.budget = budget;
}

void* LocalAlloc(LocalHeap& heap, uint32_t size) {
    ++heap.allocations;
    if (heap.failAt != 0 &&
        (heap.allocations == heap.failAt || (heap.failPersistent && heap.allocations > heap.failAt))) {
        heap.faultMet = true;
        return nullptr;
    }
    if (size > heap.budget - heap.used) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    heap.used += size;
    if (heap.used > heap.peak) heap.peak = heap.used;
    ++heap.liveBlocks;
    return raw + kBlockHeader;
}

void LocalFree(LocalHeap& heap, void* block) {
    if (block == nullptr) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kBlockHeader;
    uint32_t size;
    std::memcpy(&size, raw, sizeof size);
    heap.used -= size;
    --heap.liveBlocks;
    std::free(raw);
}

}  // namespace mrxt
