// The run-wide state shared by the driver, the streams, the layout operations
// and the token handlers. One instance lives in each run context.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace mrxt {

// A path buffer holds the host's longest path and its terminating zero; a path
// that does not fit is refused, never cut (a cut path names another file).
constexpr int kPathCapacity = 4096;
constexpr int kVersionCapacity = 8;
constexpr int kWorkBufferSize = 500;
constexpr int kTabStopEntries = 256;

struct ConversionState {
    // Run control.
    int16_t cancelFlag = 0;     // 1: reading stops (host cancel or hard latch)
    StatusCode statusCode = 0;  // latched status for the normal end of the run
    int16_t warningFlag = 0;    // 1: content dropped; the run ends with 12
    uint16_t optionFlags = 1;

    // Settings made by the options of the run.
    char intermediatePath[kPathCapacity] = "MRX99INT.TMP";
    char exceptionListPath[kPathCapacity] = "EXCEPT.LST";
    char definitionsPath[kPathCapacity] = "MRXDEF.LST";
    char versionText[kVersionCapacity] = "0";
    // Set when an option gave a path that does not fit its setting: the file
    // counts as one that cannot be opened.
    bool intermediatePathRefused = false;
    bool exceptionListPathRefused = false;
    bool definitionsPathRefused = false;

    // Set when the closing got as far as deleting the intermediate file.
    bool closingReached = false;

    const char* documentPath = nullptr;
    // The run's 500-byte scratch block: command fields, the token, the bytes
    // of a single read or write. Its first byte carries what comes next
    // through the run, and every shortcut keeps it: workBuffer[0] holds what
    // the byte-by-byte path last put there.
    // - A single read (readInput of one byte, as the main loop and the
    //   handlers read) delivers its byte there; a read at the end of the
    //   input puts a space there, and a failed one leaves the byte before.
    // - A byte of text, once written, leaves the last byte the text path wrote
    //   for it: the character, or the attribute byte behind an attributed one.
    //   A space dropped at the margin leaves the space.
    // - While a command is dispatched, workBuffer[0, 4) holds its token and a
    //   zero. The dispatcher then puts the row's character in workBuffer[0]
    //   and runs the handler, and a handler whose command ended on its RS
    //   leaves the RS there: by that the dispatcher tells a command that
    //   ended well from one cut off by the end of the input.
    // A shortcut that takes bytes in place (the main loop's plain runs, the
    // in-place line ends, fields and command lines) stores there the byte the
    // single reads and writes would have left, so that what looks at it next
    // sees the same.
    uint8_t* workBuffer = nullptr;
    uint8_t* headerBlock = nullptr;  // the 1024-byte header block

    // Layout and body.
    int16_t column = 0;
    int16_t leftMargin = 0;
    int16_t rightMargin = 70;
    int16_t indentColumn = 0;
    int16_t maxLineWidth = 78;
    uint8_t lineEndByte = 13;
    uint8_t attributeByte = 0;
    uint16_t bodyLength = 0;       // wraps modulo 65,536 like the header field
    uint32_t bodyLengthFull = 0;   // the true body length, for the padding
    int16_t lineCount = 0;
    int16_t endMarkWritten = 0;
    int16_t nestedBreak = 0;
    int16_t marginOffset = 0;
    int16_t tabStops[kTabStopEntries] = {15};
    int16_t tabCount = 1;
    int16_t tabIndex = 0;
};

}  // namespace mrxt
