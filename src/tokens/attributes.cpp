// Character attributes: the commands that turn attribute flags on and off, and
// the literal character, written with its attribute byte when one is on.
#include "tokens/attributes.h"

#include "core/progress.h"
#include "input/input_stream.h"
#include "output/breaks.h"
#include "output/output_stream.h"
#include "output/output_stream.h"
#include "output/word_wrap.h"

namespace mrxt {

namespace {

// Bits 7, 6 and 4 of an attribute byte while any flag is on; bit 4 says the
// last attributed character was one of 64 to 127, as after a setting command.
constexpr uint8_t kAttributeBase = 0xD0;

}  // namespace

// byte 0 of the buffer holds the row's pattern: the flags with bits 7, 6, 4.
int16_t setAttribute(OutputRun& rc, uint8_t* buffer, TokenCode) {
    rc.state.attributeByte = static_cast<uint8_t>(rc.state.attributeByte | buffer[0]);
    return consumeRestOfCommand(rc, buffer, true);
}

// The complement of the pattern clears bits 7, 6 and 4 with the flags, so they
// are put back while any other flag stays on.
int16_t clearAttribute(OutputRun& rc, uint8_t* buffer, TokenCode) {
    uint8_t remaining = static_cast<uint8_t>(rc.state.attributeByte & ~buffer[0]);
    if (remaining != 0) remaining = static_cast<uint8_t>(remaining | kAttributeBase);
    rc.state.attributeByte = remaining;
    return consumeRestOfCommand(rc, buffer, true);
}

// Unlike text, a literal character under an attribute only gets bit 7, and the
// attribute byte follows it as it stands. Any byte value can be given.
int16_t writeLiteralCharacter(OutputRun& rc, uint8_t* buffer, TokenCode) {
    if (readInput(rc, buffer, 1) < 0) return statusReadError;
    reportProgress(rc, 1);
    const uint8_t attribute = rc.state.attributeByte;
    const bool paired = attribute != 0 && buffer[0] != ' ';
    if (paired) buffer[0] = static_cast<uint8_t>(buffer[0] | 0x80);
    if (buffer[0] == ' ') {
        reserveSpaceColumn(rc);
    } else {
        reserveColumns(rc, 1);
    }
    writeText(rc, buffer, 1);
    if (paired) {
        writeText(rc, &attribute, 1);
        markAttributePair(rc);
    }
    return consumeRestOfCommand(rc, buffer, true);
}

}  // namespace mrxt
