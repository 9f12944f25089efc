// Command fields and token codes: packing the three token characters, reading
// a field as a number, skipping commands, looking ahead for a token, the
// leading setup command, and a field's text turned into a number.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "input/token_characters.h"

namespace mrxt {

struct InputRun;

constexpr uint8_t kEsc = 27;
constexpr uint8_t kGs = 29;
constexpr uint8_t kRs = 30;
constexpr uint8_t kUs = 31;

TokenCode packTokenCode(const uint8_t* characters);
int16_t readDecimalField(InputRun& rc);
int16_t readHexField(InputRun& rc);
// `count` fields in a row into values[0, count), exactly as that many calls
// of the single reader would read them.
void readDecimalFields(InputRun& rc, int16_t* values, int count);
void readHexFields(InputRun& rc, int16_t* values, int count);
// The same fields followed by the rest of the command: when they and the
// command's first RS after them stand in the read buffer, clear of a progress
// step, the whole command is taken through its RS, counted as the readers and
// a final unit for the RS would count it, the RS left in buffer[0], and the
// result is true. Otherwise only the fields are read, as the readers above
// read them, and the result is false: the rest is the caller's.
// The first `unused` of the hex fields are read for their length only: their
// values may be left unset.
bool readDecimalFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer);
// The same for a count fixed where it is called, 1 to 4, exactly as the
// reader above reads them.
template <int kCount>
bool readDecimalFieldsToEnd(InputRun& rc, int16_t (&values)[kCount], uint8_t* buffer);
extern template bool readDecimalFieldsToEnd<1>(InputRun&, int16_t (&)[1], uint8_t*);
extern template bool readDecimalFieldsToEnd<2>(InputRun&, int16_t (&)[2], uint8_t*);
extern template bool readDecimalFieldsToEnd<3>(InputRun&, int16_t (&)[3], uint8_t*);
extern template bool readDecimalFieldsToEnd<4>(InputRun&, int16_t (&)[4], uint8_t*);
bool readHexFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer, int unused = 0);
// The same, but the fields that meet the command's end are not set: they
// read as -1, and `stored` tells where they begin (count when none do).
bool readHexFieldsToEnd(InputRun& rc, int16_t* values, int count, uint8_t* buffer, int unused, int& stored);
void skipCommand(InputRun& rc);
void skipToCommandEnd(InputRun& rc);
// 0 when the next command has that token, else -1; the stream is unchanged.
int16_t peekForToken(InputRun& rc, TokenCode code);
void consumeLeadingCommand(InputRun& rc);
void parseNumberText(const char* text, int16_t* number);
// True when the next byte to be read is an RS: on top of the push-back, or
// with nothing pushed back next in the read buffer; false when the run goes
// byte by byte. Nothing is read.
bool commandEndIsNext(const InputRun& rc);

}  // namespace mrxt
