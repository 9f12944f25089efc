// Command options: DOS-style option strings applied to optionFlags and the
// path and version settings of a run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"

namespace mrxt {

constexpr uint16_t kOptionReport = 0x0008;      // report unknown commands
constexpr uint16_t kOptionMarkInText = 0x0020;  // ... as marks in the text

// Unknown commands are written into the exception list: reported, and not as
// marks in the text.
constexpr bool exceptionListInUse(uint16_t optionFlags) {
    return (optionFlags & kOptionReport) != 0 && (optionFlags & kOptionMarkInText) == 0;
}

using OptionHandler = void (*)(RunCore& rc, char* option);

struct OptionRow {
    const char* name;
    uint16_t mask;
    OptionHandler handler;  // nullptr: the mask is all
};

constexpr int kOptionRows = 11;
extern const OptionRow kOptionTable[kOptionRows];

// Applies count option strings in order; upper-cases their first three
// characters in place. A path value that does not fit its setting (with the
// default file name, for a directory) is refused: the setting is emptied and
// its ...PathRefused flag stays set for the rest of the run. Returns 0.
int16_t parseOptions(RunCore& rc, int count, char** options);
// Copies at most limit - 1 characters and a terminating zero; returns the
// number of characters copied.
int copyLimited(char* destination, const char* source, int limit);

}  // namespace mrxt
