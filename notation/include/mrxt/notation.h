// The readable notation of the intermediate stream, the stream checker and the
// catalogue of every command the filter knows.
//
// The notation spells each command by its three-character name:
//
//   {RSM|0|0|10|70}         ESC GS R S M 0 US 0 US 1 0 US 7 0 US RS
//   {WWW:\x82}              ESC GS W W W 0x82 RS   (the part after ':' ends at RS, no US)
//   {HNL}                   ESC GS H N L RS
//
// Each '|' opens a field that ends with US in the stream; a ':' opens the
// command's last part, which the RS ends directly. Text stands as it is.
// Escapes: \{ \} \\ \| \: \n \r \t and \xHH for any byte. Line ends (CR, LF)
// in the notation are layout only and never reach the stream: to keep two
// words apart across a line end, end the line with a space. A command the
// stream cuts off has no closing brace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mrxt::notation {

using TokenCode = uint16_t;

// The code the filter packs from a command's three token characters.
TokenCode packToken(unsigned char first, unsigned char second, unsigned char third);

// ---------------------------------------------------------------- catalogue

// How the filter reads a field.
enum class FieldType : uint8_t {
    decimal,  // decimal digits, 16 bits; a field the RS ends without a value above 0 reads as -1
    hex,      // hexadecimal digits, the same way
    number,   // optional sign and decimal digits, collected up to the field's US
    text,     // bytes copied as they stand
    hexCode,  // two hexadecimal digits, ended by US
    ignored,  // read and dropped
};

struct FieldSpec {
    const char* name;
    FieldType type;
    const char* meaning;
    const char* whenMissing;  // what the filter uses when the field is missing
    int32_t low;              // the values that make sense: low to high
    int32_t high;             // (no range when low > high)
    uint16_t count = 1;       // how many fields in a row it describes; 0: any number
};

// What the filter does with a command: one behaviour for each handler of the
// token table, and the commands known outside it.
enum class Behaviour : uint8_t {
    literalCharacter,
    lineBreak,
    characterThenIgnore,
    space,
    pageBreak,
    ignore,
    pageFooter,
    pageHeader,
    pageSetting2,
    tab,
    indent,
    resetIndent,
    align,
    alignEnd,
    pageLength,
    pageSetting4,
    shiftMargins,
    margins,
    tabCodes,
    tabStops,
    fieldLine,
    yesNoLine,
    printerLine,
    attributeOn,
    attributeOff,
    endMark,
    hyphenBreak,
    ignoreAfterNumber,
    hexPairs,
    // Not rows of the token table:
    pageTextEnd,     // ends page header and footer text
    pageNumberMark,  // the page number inside page header and footer text
    setup,           // consumed when it begins the stream
    silent,          // consumed without a trace
};

struct CommandSpec {
    const char* name;       // three characters
    TokenCode code;
    int row;                // its row in the filter's token table; -1 when it has none
    uint8_t outputCharacter;  // as the row gives it (0: none)
    Behaviour behaviour;
    const char* summary;    // one line
    const char* details;    // what it does in the document
    std::span<const FieldSpec> fields;
    const char* example;    // one line in the notation
    bool endsLine;          // the notation starts a new line after it
};

// Every command, the token table's rows first, in the table's order.
std::span<const CommandSpec> catalogue();
const CommandSpec* findCommand(TokenCode code);
const CommandSpec* findCommand(std::string_view name);

// ----------------------------------------------------------------- notation

// Bytes of a stream in the notation. Any bytes decode; encoding the result
// gives them back exactly.
std::string decode(std::string_view stream);

struct Place {
    size_t line = 0;    // from 1
    size_t column = 0;  // from 1, in bytes
};

struct EncodeError {
    Place place;
    std::string message;
};

// Where each byte of an encoded stream came from in the notation.
struct SourceMap {
    std::vector<uint32_t> origin;    // notation offset of each stream byte
    std::vector<size_t> lineStarts;  // notation offset of each line's start
    // Notation offsets of line ends that stand between two characters of
    // text outside commands, joining them in the stream.
    std::vector<size_t> joins;

    Place placeOf(size_t streamOffset) const;
    Place placeOfNotation(size_t notationOffset) const;
};

// The stream the notation spells; false with the place and cause of the first
// error. `map`, when given, learns where each byte came from.
bool encode(std::string_view notation, std::string& stream, EncodeError* error, SourceMap* map = nullptr);

// ------------------------------------------------------------------ checker

enum class Severity : uint8_t { error, warning };

struct Finding {
    Severity severity = Severity::error;
    size_t offset = 0;   // byte offset in the stream
    Place place;         // in the notation (line 0 when the input was bytes)
    std::string command; // the command's name ("" for text)
    std::string message;
};

struct CheckResult {
    std::vector<Finding> findings;  // in stream order, at most kMaxFindings
    size_t errors = 0;               // all of them, also those not kept
    size_t warnings = 0;
};
inline constexpr size_t kMaxFindings = 1000;

// Lints a stream as the filter would read it: unknown commands, commands cut
// off, fields that are not numbers or out of range, wrong field counts, and
// what the filter drops with a warning. With `map` (the stream came from the
// notation) each finding also names its line and column.
CheckResult check(std::string_view stream, const SourceMap* map = nullptr);

// "FILE:LINE:COLUMN: byte N: error: NAME: message" (no line and column for bytes).
std::string formatFinding(const Finding& finding, std::string_view file);

}  // namespace mrxt::notation
