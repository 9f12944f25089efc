// The input stream: the intermediate file read in blocks, with a push-back
// stack that overflows into a spill queue. openStreams also sets up the output
// side (output/output_stream.h) and closeStreams releases both.
#pragma once

#include <cstdint>

#include "entry/status.h"

namespace mrxt {

struct InputStream {
    FileHandle inputFile = kNoFile;
    FileHandle outputFile = kNoFile;
    int16_t readSize = 0;
    uint8_t* readBuffer = nullptr;  // readSize + 16 bytes
    int32_t readPosition = 0;       // index into readBuffer
    int32_t dataEnd = 0;
    int16_t pushbackCapacity = 0;
    uint8_t* pushbackStack = nullptr;  // pushbackCapacity + 16 bytes
    int16_t pushbackCount = 0;
    int16_t spillQueue = -1;
    int16_t endCount = 0;  // never wraps: once the end is met it stays met
};

// 0; -1 when the blocks cannot be allocated; 2 when the first read fails.
int16_t openStreams(RunContext& rc, FileHandle inputFile, FileHandle outputFile, int16_t size);
// The next byte 0 to 255, or -1 at the end of the input and after a failed read.
int16_t getInputByte(RunContext& rc);
// Up to n bytes into buffer: the count delivered, 0 at the end, -1 on failure.
int16_t readInput(RunContext& rc, FileHandle inputFile, uint8_t* buffer, int16_t n);
// Pushes one byte back (low 8 bits); returns 0.
int16_t ungetInputByte(RunContext& rc, int16_t byte);

}  // namespace mrxt
