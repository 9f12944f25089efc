// Bytes the shortcuts take in place, by the source file of the shortcut that
// took them. A slip that makes a shortcut decline costs no byte of output,
// since the byte-by-byte path then does the work, only speed: these counts
// show it to the tests. They exist in builds configured with
// MRXT_COUNT_SHORTCUTS (the test builds) only, and cost nothing elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

namespace mrxt {

struct ShortcutCounts {
    static constexpr int kSites = 24;
    const char* site[kSites] = {};  // __builtin_FILE() of the take
    int64_t bytes[kSites] = {};
};

// Adds n bytes taken at a take in file `site`. The same file may come under
// more than one address (one string per translation unit): names compare.
inline void noteShortcut(ShortcutCounts& c, const char* site, int64_t n) {
    for (int i = 0; i < ShortcutCounts::kSites; ++i) {
        if (c.site[i] == nullptr) c.site[i] = site;
        if (c.site[i] == site || std::strcmp(c.site[i], site) == 0) {
            c.bytes[i] += n;
            return;
        }
    }
}

}  // namespace mrxt

// Each take of the input in place gets a last parameter that names the file
// of its caller, and counts there.
#ifdef MRXT_COUNT_SHORTCUTS
#define MRXT_TAKEN_AT , const char* takenAt = __builtin_FILE()
#define MRXT_NOTE_TAKEN(rc, n) ::mrxt::noteShortcut((rc).shortcuts, takenAt, (n))
#else
#define MRXT_TAKEN_AT
#define MRXT_NOTE_TAKEN(rc, n) static_cast<void>(0)
#endif
