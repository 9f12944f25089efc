// Unknown tokens: consumed, and reported in the exception list or marked in
// the text as the options ask; the silent list is never reported.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

struct RunContext;

struct ExceptionListState {
    FileHandle exceptionListFile = kNoFile;
    int16_t titleWritten = 0;
};

// buffer bytes 0 to 2 hold the token characters. 0; 7 on a list write error.
int16_t reportUnknownToken(RunContext& rc, uint8_t* buffer);
int16_t openExceptionList(RunContext& rc, const char* path);
int16_t closeExceptionList(RunContext& rc);

}  // namespace mrxt
