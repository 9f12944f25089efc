// Every command the filter knows: the rows of its token table, in the table's
// order, then the commands it knows elsewhere (page text, the setup command)
// and those it consumes without a trace.
#include <array>

#include "mrxt/notation.h"

namespace mrxt::notation {

// Holds the fixed table that describes the commands and finds its entries by packed code or by
// name. Arrays of field descriptions and shared texts come first, and the entries of kCatalogue
// refer to them, so one array or text can serve several commands. packToken turns three name bytes
// into the code that one findCommand overload takes; that lookup goes through an index built on
// its first use, while the lookup by name scans the table. The data is static and only read once
// built, so the spans and pointers handed out stay valid while the program runs.
TokenCode packToken(unsigned char first, unsigned char second, unsigned char third) {
    // The third character is a capital letter, or its place in the token
    // alphabet (a space or any other character gives 0, a zero byte 37).
    static constexpr char kAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Stays 0 for a character found in neither branch, so a lower-case letter, a punctuation mark
    // and a space all pack alike in third place.
    unsigned value = 0;
    if (third >= 'A' && third <= 'Z') {
        // The whole character code is kept here, not the letter's place. The result is the same,
        // because the shift by 10 and the cut to 16 bits leave only its low six bits: 'M' is 77,
        // and 77 less 64 is 13, its place in the alphabet.
        value = third;
    } else {
        // Index 37 is the terminating zero of the string literal, which is how a zero byte finds a
        // match. Digits stand at 27 to 36, so '4' gives 31. Index 0 need not be tried, since the
        // value is 0 already.
        for (unsigned p = 37; p >= 1; --p) {
            if (static_cast<unsigned char>(kAlphabet[p]) == third) {
                value = p;
                break;
            }
        }
    }
    // Capital letters give 1 to 26 and fit the low five bits. A character below '@' makes the
    // difference negative, and the cast wraps it: '1' gives 0xFFF1, whose high bits then cover
    // most of what the other two characters add.
    const auto c0 = static_cast<uint16_t>(first - 64);
    // Nothing masks the first character to five bits, so its bit 5 can fall on the lowest bit of
    // the second. 'r' gives 0x32 where 'R' gives 0x12, but the extra 0x20 is already set by an 'S'
    // in second place, so "rSM" and "RSM" pack to the same code.
    const auto c1 = static_cast<uint16_t>(static_cast<uint16_t>(second - 64) << 5);
    // Six bits remain above bit 9, enough for the largest place, 37, which becomes 0x9400.
    const auto c2 = static_cast<uint16_t>(value << 10);
    // Traced for RSM: 'R' gives 0x0012, 'S' gives 19 shifted by 5, or 0x0260, and 'M' gives
    // 0x3400, together 0x3672, the code in its catalogue entry. The parts are joined with OR, not
    // added, so overlapping bits merge without a carry.
    return static_cast<TokenCode>(c0 | c1 | c2);
}

namespace {

// The largest signed 16-bit value, used as the upper limit where a field has no narrower one.
constexpr int32_t kBig = 32767;
// Low above high is the mark for "no range" in FieldSpec, so these two have to be used as a pair
// and in this order.
constexpr int32_t kAnyLow = 1, kAnyHigh = 0;  // no range

using F = FieldSpec;
using T = FieldType;

// The byte needs no US after it, so the WWW example opens it with ':' and the stream holds the
// name, 0x82 and RS. It has no range because any byte value is acceptable.
constexpr F kLiteral[] = {
    {"character", T::text, "the byte itself, right after the name; any value 0 to 255", "the RS is taken", kAnyLow,
     kAnyHigh},
};
// Shared by HF1 and HF2. The four skipped fields are listed one by one to keep the number in fifth
// place; in {HF1|0|0|0|0|1} the number is 1.
constexpr F kPageText[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"number", T::number, "the number stored with the lines (signed decimal)", "0", -32768, kBig},
};
// The default and the missing field differ: 6 holds while no STP has been read, but an STP whose
// value is missing stores -1 over it. That -1 lies outside the range given here, which starts at
// 0.
constexpr F kSettingAt2[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"value", T::decimal, "stored at offset 2 of the document header", "6; a missing field stores -1", 0, kBig},
};
// Unlike STP, SBP has no skipped field in front, so its value is field 1: {SBP|6} against
// {STP|0|6}.
constexpr F kSettingAt4[] = {
    {"value", T::decimal, "stored at offset 4 of the document header", "6; a missing field stores -1", 0, kBig},
};
constexpr F kIndent[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"column", T::decimal, "the column of the indent", "none; a missing field reads -1", 0, 78},
};
// One description serves both CTX and AFR, though the mode decides which later field counts. To
// write five spaces, CTX in mode 1 takes the 5 from field 2, while AFR in mode 1 takes it from
// field 3. The fields carry no range, because any other mode value is valid and selects alignment.
constexpr F kAlign[] = {
    {"mode", T::decimal, "1, 44 or 46: spaces (see the command); anything else: align the text that follows", "-1",
     kAnyLow, kAnyHigh},
    {"count or column", T::decimal, "spaces (CTX mode 1) or the column to pad to (AFR mode 44)", "-1: none",
     kAnyLow, kAnyHigh},
    {"count or column", T::decimal,
     "spaces (CTX modes 44, 46; AFR mode 1) or the column before a tab (AFR mode 46)", "-1: none", kAnyLow,
     kAnyHigh},
};
constexpr F kPageLength[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"lines", T::decimal, "the page length in lines", "66; a missing field stores -1", 1, kBig},
};
// The upper limit follows from the rule that an offset must be less than the right margin minus 5:
// with the margin at its highest, 78, that leaves 72. With a smaller margin the filter ignores
// offsets that still lie in this range; at 70 the largest one it accepts is 64.
constexpr F kShift[] = {
    {"offset", T::decimal, "columns both margins move right of where RSM put them", "0", 0, 72},
};
// The limits keep the left margin below the highest right margin: 77 and 78 are the extreme pair.
// They apply to each field alone, so a pair such as 60 and 20 lies within both; the filter then
// moves the right margin, as RSM's details explain.
constexpr F kMargins[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh},
    {"left", T::decimal, "the left margin's column (0 is taken as 1)", "10 in the document, 0 for the layout", 0, 77},
    {"right", T::decimal, "the right margin's column, at most 78", "70", 1, 78},
};
// The last 0 in the second entry is the repeat count and stands for any number of fields, not for
// a limit; the limits are 0 and 255. How many codes really belong to the command depends on the
// value of the first field, which a fixed count cannot express.
constexpr F kTabCodes[] = {
    {"count", T::number, "how many codes follow, at most 78", "0", 0, 78},
    {"code", T::hexCode, "one per stop, as many as the count says: two hexadecimal digits (NTB gives 15, 0F)", "",
     0, 255, 0},
};
// The closing 32 is the number of fields in a row: 32 bytes of eight columns make the 256 columns
// of NTB.
constexpr F kMapBytes[] = {
    {"map byte", T::hex, "eight columns as two hexadecimal digits; the highest bit is the first column", "FF", 0,
     255, 32},
};
// Two runs of 20 fields. The first run must be present in the stream although it is dropped,
// because the map is found by position; the second covers 20 times 8, or 160 columns.
constexpr F kSkippedThenMap[] = {
    {"skipped", T::ignored, "read and dropped", "", kAnyLow, kAnyHigh, 20},
    {"map byte", T::hex, "eight columns as two hexadecimal digits; the highest bit is the first column", "FF", 0,
     255, 20},
};
// Shared by ITR, IGR and FIC, which differ in what they write around the text and not in how they
// read it.
constexpr F kFieldLine[] = {
    {"text", T::text, "the text written into the line", "empty", kAnyLow, kAnyHigh},
};
// A repeat count of 0 lets one entry describe a list of any length: {PCD|LPT1|66} becomes *PRINTER
// LPT1,66*.
constexpr F kPrinter[] = {
    {"text", T::text, "any number of fields, written separated by commas", "empty", kAnyLow, kAnyHigh, 0},
};
constexpr F kAfterNumber[] = {
    {"number", T::decimal, "read and dropped", "", kAnyLow, kAnyHigh},
};
// The digits are one run without US between the pairs: {HEX:1F00} holds the pairs 1F and 00 and
// then meets the RS. With {HEX:1F0} the second pair would be 0 and the RS, so the command would
// not end there.
constexpr F kHexPairs[] = {
    {"digits", T::text, "hexadecimal digits in pairs, right after the name, up to the RS", "", kAnyLow, kAnyHigh},
};
constexpr F kSetup[] = {
    {"number", T::decimal, "read and dropped", "", kAnyLow, kAnyHigh},
};

using B = Behaviour;

// Two stops are set. The fourth byte covers columns 24 to 31, and its 02 is the seventh bit from
// the top, column 30; the seventh byte covers columns 48 to 55, and its 20 is the third bit,
// column 50. Column 0 is clear, so neither stop is moved.
constexpr const char kTabExample[] =
    "{NTB|00|00|00|02|00|00|20|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00}";
// In a map byte, 80 sets only the first of its eight columns. The two bytes of 80 stand two fields
// apart, so their stops are 16 columns apart.
constexpr const char kStbExample[] =
    "{STB|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|00|80|00|80|00|00|00|00|00|00|00|00|00|00|00|"
    "00|00|00|00|00}";

// Used by both HF1 and HF2, so a change here must hold for footer and header alike; what differs
// between them belongs in their summaries.
constexpr const char kPageTextDetails[] =
    "The text that follows, up to {HFX}, is kept in the document header instead of the body: two lines "
    "(a line end command starts the second; a later one starts it over), at most 70 characters each. "
    "\"#\" and {PPN} become the page number, {WWW} gives one character, {CTX} sets the number to 0, "
    "other commands are dropped. Fields 1 to 4 are skipped and field 5 is the number; all five must "
    "end with US, as an RS among them is read as field text.";
// Shared by TAB, DTB and OLM. With stops at 30 and 50, a first tab from column 12 goes to 30; if
// the text then runs to column 55, the next tab on that line still uses up the stop at 50.
constexpr const char kTabDetails[] =
    "Pads with spaces to the first tab stop right of the column; the next tab on the same line goes to "
    "the stop after that one, even when the text has passed it. Past the last stop nothing is written. "
    "Fields are ignored.";
// STB's details build on this text with "As NTB", so the rules for the bits must stay here. As an
// example of the move by one column, a map that begins 80, 80 names columns 0 and 8 but gives
// stops at 1 and 9.
constexpr const char kMapDetails[] =
    "Each field is one byte of a bit map of columns in hexadecimal: the highest bit of the first byte is "
    "column 0, its lowest column 7, the next byte holds columns 8 to 15, and so on. Each set bit is a stop. "
    "When column 0 is set, every stop moves one column right. Stops at or beyond the right margin are "
    "dropped (unless the first one already is), at most 78 are kept, and every stop gets the code 15. "
    "A missing field reads as FF, eight stops.";
// Shared by the five commands that turn an attribute on. The number in each summary is the low
// half of the entry's output character: 0xD2 is attribute 2, and 0xDC holds 12, which is 4 and 8
// together.
constexpr const char kAttributeOnDetails[] =
    "The characters of the text that follow are written under the attribute, until the matching off "
    "command; spaces, tabs and command lines stay plain.";
constexpr const char kAttributeOffDetails[] =
    "Turns the attribute off; the characters that follow are plain unless another attribute is on.";
constexpr const char kSilentDetails[] =
    "Consumed up to its first RS without a trace, never reported as unknown.";

// For commands with no field worth describing. Their streams may still carry fields, which the
// details of many entries call ignored.
constexpr std::span<const F> none{};

// Each code is written out by hand and must equal packToken of the name, or the two lookups would
// disagree about the command; TAB, for example, is 0x14, 0x20 and 0x0800, together 0x0834. The
// entries with a row come first, so that position and row number agree, and the rest carry -1. The
// fields are set by position, so a value left out or swapped shifts the meaning of those after it.
// Examples are in the notation, hence the doubled backslash in \\x82: the text must hold the
// escape, not the byte.
const CommandSpec kCatalogue[] = {
    {"WWW", 0x5EF7, 0, 0, B::literalCharacter, "One character given by its byte",
     "Writes the byte right after the name into the text as it stands, also a byte the text would drop: "
     "a control byte, or a byte above 127, which the word processor shows as a character of its PC code "
     "page (\\x82 is e acute in code page 437). Under an attribute its bit 7 is set and the attribute "
     "byte follows. The rest up to the RS is skipped.",
     kLiteral, "caf{WWW:\\x82}", false},
    {"HNL", 0x31C8, 1, 0, B::lineBreak, "End the line and the paragraph",
     "Removes the line's trailing spaces and ends it; the next line starts at the left margin, and the "
     "indent and the tab position are reset. An empty line is written as one space.",
     none, "Dear Ms. Calloway,{HNL}", true},
    {"SNL", 0x31D3, 2, 0, B::lineBreak, "End the line, keep the indent",
     "Ends the line as HNL does, but the next line starts with spaces up to the indent set by STM, and "
     "the tab position is kept.",
     none, "{STM|0|4}first line{SNL}second line", true},
    {"HSP", 0x4268, 3, 32, B::characterThenIgnore, "A space", "Writes a space; fields are ignored.", none,
     "one{HSP}two", false},
    {"PHS", 0x4D10, 4, 32, B::characterThenIgnore, "A space", "Writes a space; fields are ignored.", none,
     "one{PHS}two", false},
    {"NBR", 0x484E, 5, 0, B::space, "A space that is always written",
     "Unlike a space of the text, which is dropped at the right margin, this space is always written; at "
     "the margin it wraps the line first.",
     none, "12{NBR}kg", false},
    {"HNP", 0x41C8, 6, 0, B::pageBreak, "Page break",
     "Ends the line and writes the command line *N* on a line of its own.", none, "{HNP}", true},
    {"ELP", 0x4185, 7, 0, B::pageBreak, "Page break",
     "Ends the line and writes the command line *N* on a line of its own.", none, "{ELP}", true},
    {"SNP", 0x41D3, 8, 0, B::ignore, "Consumed without effect", "Fields are ignored.", none, "{SNP}", false},
    {"HF1", 0x70C8, 9, 0, B::pageFooter, "Page footer: the text up to {HFX}", kPageTextDetails, kPageText,
     "{HF1|0|0|0|0|1}Page #{HFX}", false},
    {"HF2", 0x74C8, 10, 0, B::pageHeader, "Page header: the text up to {HFX}", kPageTextDetails, kPageText,
     "{HF2|0|0|0|0|1}Meridian Instruments Ltd.   Page #{HFX}", false},
    {"STP", 0x4293, 11, 0, B::pageSetting2, "The page setting at offset 2 of the document",
     "Stores its second field in the document header (6 by default).", kSettingAt2, "{STP|0|6}", true},
    {"TAB", 0x0834, 12, 0, B::tab, "Tab to the next stop", kTabDetails, none, "Item{TAB}Quantity{TAB}Price{HNL}",
     false},
    {"DTB", 0x0A84, 13, 0, B::tab, "Tab to the next stop", kTabDetails, none, "Desk lamp{DTB}2", false},
    {"STM", 0x3693, 14, 0, B::indent, "Indent to a column",
     "Pads with spaces to the column and makes it the paragraph's indent: lines ended by SNL start there, "
     "until HNL or ETM. A column left of the text sets the indent without writing anything.",
     kIndent, "{STM|0|8}", false},
    {"ETM", 0x3685, 15, 0, B::resetIndent, "End the indent",
     "Sets the indent back to the left margin; nothing is written.", none, "{ETM}", false},
    {"CTX", 0x6283, 16, 0, B::align, "Centre the text up to {ECT}, or write spaces",
     "In a mode other than 1, 44 or 46, the text that follows up to a closing {ECT} or {EAT} (without "
     "fields) is centred between the margins. The filter looks at most 500 bytes ahead and counts bytes "
     "of the stream, not columns (a command counts its ESC). Mode 1 writes field 2's count of spaces, "
     "modes 44 and 46 field 3's.",
     kAlign, "{CTX|0|0|0}Order Confirmation{ECT}", false},
    {"AFR", 0x48C1, 17, 0, B::align, "Align the text up to {EAT} right, or pad to a column",
     "In a mode other than 1, 44 or 46, the text that follows up to a closing {EAT}, {ECT} or {HNL} ends "
     "at the right margin (the filter looks at most 500 bytes ahead). Mode 1 writes field 3's count of "
     "spaces; mode 44 pads to the column of field 2; mode 46 pads to the column of field 3, then tabs.",
     kAlign, "{AFR|0|0|0}14 March{EAT}", false},
    {"ECT", 0x5065, 18, 0, B::alignEnd, "End of centred text",
     "Closes the text of CTX or AFR; has no effect of its own.", none, "{CTX|0|0|0}Title{ECT}", false},
    {"EAT", 0x5025, 19, 0, B::alignEnd, "End of right-aligned text",
     "Closes the text of AFR or CTX; has no effect of its own.", none, "{AFR|0|0|0}Page 1{EAT}", false},
    {"SFL", 0x30D3, 20, 0, B::pageLength, "Page length", "Sets the page length in lines (66 by default).",
     kPageLength, "{SFL|0|0|66}", true},
    {"SBP", 0x4053, 21, 0, B::pageSetting4, "The page setting at offset 4 of the document",
     "Stores its field in the document header (6 by default).", kSettingAt4, "{SBP|6}", true},
    {"SPO", 0x3E13, 22, 0, B::shiftMargins, "Shift both margins",
     "Moves both margins right by the offset, in place of the offset given before (0 at first), keeping "
     "the width: after the defaults {SPO|5} gives the margins 15 and 75, and {SPO|0} gives 10 and 70 "
     "back. Ignored unless the offset is less than the right margin minus 5. Nested commands in it are "
     "skipped with it.",
     kShift, "{SPO|5}", true},
    {"RSM", 0x3672, 23, 0, B::margins, "Set the margins",
     "Sets the margins of the text that follows and of the document. A left margin of 0 is taken as 1 "
     "and moves the right one column too. The text never gets narrower: when right minus left is less "
     "than the width in force (60 at first), the right margin becomes left plus that width. The right "
     "margin is at most 78. Fields 1 and 2 are skipped.",
     kMargins, "{RSM|0|0|10|70}", true},
    {"TBT", 0x5054, 24, 0, B::tabCodes, "Set the tab stops' codes",
     "Stores a code for each of the first stops in the document's tab table, and the count as the number "
     "of stops; the columns of the stops do not change. Every field must end with US: an RS is read as "
     "field text.",
     kTabCodes, "{TBT|2|0F|0F}", true},
    {"STB", 0x0A93, 25, 0, B::tabStops, "Set the tab stops: 20 skipped fields, then a map of 160 columns",
     "As NTB, but the first 20 fields are skipped and 20 map bytes follow, for columns 0 to 159.", kSkippedThenMap,
     kStbExample, true},
    {"NTB", 0x0A8E, 26, 0, B::tabStops, "Set the tab stops: a map of 256 columns", kMapDetails, kMapBytes,
     kTabExample, true},
    {"ITR", 0x4A89, 27, 0, B::fieldLine, "Field 1 and an asterisk, in the line",
     "Writes the first field into the line, followed by an asterisk that takes no column; the line goes "
     "on. Other fields are ignored.",
     kFieldLine, "{ITR|NAME}", false},
    {"BRJ", 0x2A42, 28, 0, B::yesNoLine, "The command line *JY YES*",
     "Writes *JY YES* on a line of its own.", none, "{BRJ}", true},
    {"ERJ", 0x2A45, 29, 0, B::yesNoLine, "The command line *JY NO*", "Writes *JY NO* on a line of its own.",
     none, "{ERJ}", true},
    {"IGR", 0x48E9, 30, 0, B::fieldLine, "The command line *G FIELD*",
     "Writes *G, a space, the first field and an asterisk on a line of its own. Other fields are ignored.",
     kFieldLine, "{IGR|LABEL}", true},
    {"PCD", 0x1070, 31, 0, B::printerLine, "The command line *PRINTER FIELDS*",
     "Writes *PRINTER, a space, the fields separated by commas and an asterisk on a line of its own.",
     kPrinter, "{PCD|LPT1|66}", true},
    {"INV", 0x59C9, 32, 0, B::printerLine, "The command line *PRINTER FIELDS*",
     "Writes *PRINTER, a space, the fields separated by commas and an asterisk on a line of its own.",
     kPrinter, "{INV|LPT1|66}", true},
    {"FIC", 0x0D26, 33, 0, B::fieldLine, "The command line *J FIELD*",
     "Writes *J, a space, the first field and an asterisk on a line of its own. Other fields are ignored.",
     kFieldLine, "{FIC|NEXT}", true},
    {"BBT", 0x5042, 34, 0xD2, B::attributeOn, "Attribute 2 on", kAttributeOnDetails, none, "{BBT}three{EBT}",
     false},
    {"EBT", 0x5045, 35, 0xD2, B::attributeOff, "Attribute 2 off", kAttributeOffDetails, none, "{BBT}three{EBT}",
     false},
    {"SOD", 0x11F3, 36, 0, B::ignore, "Consumed without effect", "Fields are ignored.", none, "{SOD}", false},
    {"EOD", 0x11E5, 37, 0, B::endMark, "End of the text",
     "Writes the end-of-text mark; text after it stands behind the end. Without it the filter ends the "
     "text itself.",
     none, "Yours sincerely{EOD}", false},
    {"BUL", 0x32A2, 38, 0xD1, B::attributeOn, "Attribute 1 on", kAttributeOnDetails, none, "{BUL}note{EUL}",
     false},
    {"EUL", 0x32A5, 39, 0xD1, B::attributeOff, "Attribute 1 off", kAttributeOffDetails, none, "{BUL}note{EUL}",
     false},
    {"ITO", 0x3E89, 40, 0xD4, B::attributeOn, "Attribute 4 on", kAttributeOnDetails, none, "{ITO}word{ITF}",
     false},
    {"ITF", 0x1A89, 41, 0xD4, B::attributeOff, "Attribute 4 off", kAttributeOffDetails, none, "{ITO}word{ITF}",
     false},
    {"SPS", 0x4E13, 42, 0xD8, B::attributeOn, "Attribute 8 on", kAttributeOnDetails, none, "{SPS}word{EPS}",
     false},
    {"EPS", 0x4E05, 43, 0xD8, B::attributeOff, "Attribute 8 off", kAttributeOffDetails, none, "{SPS}word{EPS}",
     false},
    {"SBS", 0x4C53, 44, 0xDC, B::attributeOn, "Attributes 4 and 8 on", kAttributeOnDetails, none,
     "{SBS}word{EBS}", false},
    {"EBS", 0x4C45, 45, 0xDC, B::attributeOff, "Attributes 4 and 8 off", kAttributeOffDetails, none,
     "{SBS}word{EBS}", false},
    {"SHC", 0x0D13, 46, 45, B::characterThenIgnore, "A hyphen", "Writes a hyphen; fields are ignored.", none,
     "well{SHC}known", false},
    {"HHC", 0x0D08, 47, 45, B::characterThenIgnore, "A hyphen", "Writes a hyphen; fields are ignored.", none,
     "well{HHC}known", false},
    {"SHL", 0x3113, 48, 45, B::hyphenBreak, "A hyphen, then a line end that keeps the indent",
     "Writes a hyphen and ends the line; the next line starts at the indent.", none, "docu{SHL}ment", true},
    {"HHL", 0x3108, 49, 45, B::hyphenBreak, "A hyphen, then a line end that keeps the indent",
     "Writes a hyphen and ends the line; the next line starts at the indent.", none, "docu{HHL}ment", true},
    {"RSP", 0x4272, 50, 0, B::ignoreAfterNumber, "Consumed without effect",
     "Reads a number and ignores it and the other fields.", kAfterNumber, "{RSP|12}", false},
    {"UCS", 0x4C75, 51, 0, B::ignore, "Consumed without effect", "Fields are ignored.", none, "{UCS}", false},
    {"OLM", 0x358F, 52, 0, B::tab, "Tab to the next stop", kTabDetails, none, "Total{OLM}150.50", false},
    {"HEX", 0x60A8, 53, 0, B::hexPairs, "Consumed without effect: hexadecimal digits in pairs",
     "Reads the hexadecimal digits after the name two at a time up to the RS; an odd count takes the RS as "
     "a digit and reads on.",
     kHexPairs, "{HEX:1F00}", false},
    // Known outside the token table.
    {"HFX", 0x60C8, -1, 0, B::pageTextEnd, "End of page header or footer text",
     "Ends the text of HF1 or HF2. Anywhere else it is consumed without a trace.", none,
     "{HF1|0|0|0|0|1}Page #{HFX}", true},
    {"PPN", 0x3A10, -1, 0, B::pageNumberMark, "The page number, in page header or footer text",
     "Stands for the page number as \"#\" does. Outside page text the filter does not know it.", none,
     "{HF2|0|0|0|0|1}Page {PPN}{HFX}", false},
    {"DID", 0x1124, -1, 0, B::setup, "Setup command at the start of the stream",
     "Consumed, nested commands included, when it is the stream's first command; anywhere else it is "
     "consumed up to its first RS without a trace.",
     kSetup, "{DID|1}", true},
    // Consumed without a trace.
    {"HFD", 0x10C8, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{HFD}", false},
    {"MMH", 0x21AD, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MMH}", false},
    {"PWV", 0x5AF0, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{PWV}", false},
    {"PDV", 0x5890, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{PDV}", false},
    {"IWV", 0x5AE9, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{IWV}", false},
    {"IDV", 0x5889, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{IDV}", false},
    {"RUL", 0x32B2, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{RUL}", false},
    {"VWH", 0x22F6, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{VWH}", false},
    {"VWI", 0x26F6, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{VWI}", false},
    {"OFH", 0x20CF, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{OFH}", false},
    {"DCA", 0x0464, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{DCA}", false},
    {"RFT", 0x50D2, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{RFT}", false},
    {"BTO", 0x3E82, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{BTO}", false},
    {"MAS", 0x4C2D, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MAS}", false},
    {"MSD", 0x126D, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MSD}", false},
    {"WPH", 0x2217, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{WPH}", false},
    {"XYW", 0x5F38, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{XYW}", false},
    {"WS4", 0x7E77, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{WS4}", false},
    {"WS5", 0x8277, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{WS5}", false},
    {"DIF", 0x1924, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{DIF}", false},
    {"IPS", 0x4E09, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{IPS}", false},
    {"QAH", 0x2031, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{QAH}", false},
    {"RFH", 0x20D2, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{RFH}", false},
    {"WP5", 0x8217, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{WP5}", false},
    {"SSI", 0x2673, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{SSI}", false},
    {"FOR", 0x49E6, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{FOR}", false},
    {"MMW", 0x5DAD, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MMW}", false},
    {"TWP", 0x42F4, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{TWP}", false},
    {"PIC", 0x0D30, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{PIC}", false},
    {"MCS", 0x4C6D, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MCS}", false},
    {"MWD", 0x12ED, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{MWD}", false},
    {"WPI", 0x2617, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{WPI}", false},
    {"EOP", 0x41E5, -1, 0, B::silent, "Consumed without a trace", kSilentDetails, none, "{EOP}", false},
};

// The command of each code, found by a look at a table of all codes.
struct CodeIndex {
    // One slot for each value a 16-bit TokenCode can take, so a code can index it without a bounds
    // check. The price is 128 KiB of memory.
    std::array<int16_t, 65536> at{};
    CodeIndex() {
        at.fill(-1);
        for (size_t i = 0; i < std::size(kCatalogue); ++i) {
            // The first entry with a code keeps it, so if two entries shared one, a row of the
            // token table would win over a command listed after the rows.
            if (at[kCatalogue[i].code] < 0) at[kCatalogue[i].code] = static_cast<int16_t>(i);
        }
    }
};

const CodeIndex& codeIndex() {
    // Built by the first call and kept until the program ends. C++ guarantees that this happens
    // once even when several threads call at the same time, and afterwards the index is only read,
    // so no lock is needed.
    static const CodeIndex index;
    return index;
}

}  // namespace

// The span covers the static table itself, with no copy made. For commands that have a row, the
// position in the span is the row number.
std::span<const CommandSpec> catalogue() { return kCatalogue; }

// Takes any code and returns null for one that no entry has. A match does not prove the name was
// spelled exactly, since different characters can pack alike: the code of "rSM" finds RSM. Where
// the spelling matters, the name has to be compared as well.
const CommandSpec* findCommand(TokenCode code) {
    const int16_t at = codeIndex().at[code];
    return at < 0 ? nullptr : &kCatalogue[at];
}

// Compares the whole name, with case, so "rSM", "RS" and an empty name all give null, whatever
// their packed code would find. The scan passes over the table on each call, which is short enough
// for this but slower than the lookup by code.
const CommandSpec* findCommand(std::string_view name) {
    for (const CommandSpec& spec : kCatalogue) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

}  // namespace mrxt::notation
