// The command dispatcher, and the handlers that only consume their command.
#include "tokens/dispatch.h"

#include "core/progress.h"
#include "input/fields.h"
#include "input/input_stream.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"
#include "tokens/run_context.h"
#include "tokens/token_table.h"
#include "tokens/unknown_tokens.h"

namespace mrxt {

namespace {

// The row's own character goes onto the line before the handler runs. A space
// reserves as a space, so that it can keep apart words at the margin.
void writeOutputCharacter(OutputRun& rc, uint8_t* buffer) {
    if (buffer[0] == ' ') {
        reserveSpaceColumn(rc);
    } else {
        reserveColumns(rc, 1);
    }
    if (!putTextByteInPlace(rc, buffer[0])) {
        writeText(rc, buffer, 1);
    }
}

}  // namespace

int16_t readCommandToken(RunContext& rc, uint8_t* buffer) {
    // Most commands stand whole in the read buffer, clear of a progress step.
    if (countedRunLength(rc) >= 4) {
        const uint8_t* run = countedRunStart(rc);
        if (run[0] != kGs) {
            buffer[0] = run[0];
            takeCountedRun(rc, 1);
            return statusBadInput;
        }
        buffer[0] = run[1];
        buffer[1] = run[2];
        buffer[2] = run[3];
        takeCountedRun(rc, 4);
        return statusOk;
    }
    if (readInput(rc, buffer, 1) < 0) return statusReadError;
    reportProgress(rc, 1);
    // At the very end of the input the reader stores a space, which is no GS.
    if (buffer[0] != kGs) return statusBadInput;

    int16_t delivered = readInput(rc, buffer, 3);
    if (delivered < 0) return statusReadError;
    // A token cut off by the end of the input: what stands behind the bytes
    // delivered is left over from an earlier command and must not be packed.
    if (delivered < 3) return statusBadInput;
    reportProgress(rc, 3);
    return statusOk;
}

int16_t dispatchCommand(RunContext& rc, uint8_t* buffer) {
    if (int16_t result = readCommandToken(rc, buffer); result != statusOk) return result;
    return dispatchToken(rc, buffer);
}

namespace {

// The row's handler on its command, with the row's character in buffer[0]: a
// character of 1 to 127 is written by the handler itself.
inline int16_t handleRow(RunContext& rc, uint8_t* buffer, TokenCode code, uint8_t character, TokenHandler handler) {
    buffer[0] = character;
    const int16_t result = handler(rc, buffer, code);
    // A handler that ended well on the command's RS, in one test.
    if ((result | (buffer[0] ^ kRs)) == 0) return statusOk;
    return result != 0 ? result : statusBadInput;
}

}  // namespace

int16_t dispatchSpelledToken(RunContext& rc, uint8_t* buffer) {
    const uint32_t key = tokenKey(buffer);
    if (const SpellingSlot& slot = spellingSlotFor(key); slot.key == key) {
        return handleRow(rc, buffer, slot.code, slot.outputCharacter, slot.handler);
    }
    return dispatchToken(rc, buffer);
}

int16_t dispatchToken(RunContext& rc, uint8_t* buffer) {
    buffer[3] = 0;

    TokenCode code = packTokenCode(buffer);
    // The place's code is code only where a row holds it.
    if (const TokenSlot& slot = tokenSlotFor(code); slot.code == code) {
        return handleRow(rc, buffer, code, slot.outputCharacter, slot.handler);
    }
    int16_t result = reportUnknownToken(rc, buffer);
    if (result != 0) return result;
    buffer[0] = kRs;
    return statusOk;
}

int16_t ignoreCommand(OutputRun& rc, uint8_t* buffer, TokenCode) { return consumeRestOfCommand(rc, buffer, true); }

int16_t writeCharacterThenIgnore(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    writeOutputCharacter(rc, buffer);
    return ignoreCommand(rc, buffer, code);
}

int16_t writeCharacterThenBreakAfterHyphen(OutputRun& rc, uint8_t* buffer, TokenCode code) {
    writeOutputCharacter(rc, buffer);
    return breakAfterHyphen(rc, buffer, code);
}

int16_t ignoreCommandUncounted(OutputRun& rc, uint8_t* buffer, TokenCode) {
    return consumeRestOfCommand(rc, buffer, false);
}

int16_t ignoreAfterNumber(OutputRun& rc, uint8_t* buffer, TokenCode) {
    readDecimalField(rc);
    int16_t result = consumeRestOfCommand(rc, buffer, true);
    if (result != 0) return result;
    // The command counts as ended also when the input ran out before its RS.
    buffer[0] = kRs;
    return statusOk;
}

int16_t ignoreHexPairs(OutputRun& rc, uint8_t* buffer, TokenCode) {
    int16_t result;
    // A pair's second byte is taken whatever it is, an RS included, so an odd
    // run of digits reads on past its RS until a pair starts with one.
    while ((result = readInput(rc, buffer, 1)) > 0 && buffer[0] != kRs) {
        if (readInput(rc, buffer + 1, 1) < 0) return statusReadError;
        reportProgress(rc, 2);
    }
    if (result < 0) return statusReadError;
    reportProgress(rc, 1);
    return statusOk;
}

}  // namespace mrxt
