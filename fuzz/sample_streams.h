// Intermediate streams that reach every part of a run: the fault and heap
// sweeps run them, and the seed corpus of the fuzz target is made from them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/stream_writer.h"

namespace mrxt::test {

// How the unknown commands of a stream are reported.
enum class Report : uint8_t {
    none,
    list,   // "/PE=" with a list file beside the input
    marks,  // "/PC": marks in the text
};

struct SampleStream {
    const char* name;
    std::string bytes;
    Report report = Report::none;
};

// Names a sample in the test reports.
inline void PrintTo(const SampleStream& s, std::ostream* os) { *os << s.name; }

// A command without fields, written from its three token characters: the
// closing commands of aligned text have no row of their own.
inline StreamWriter& bare(StreamWriter& s, const char* token) {
    return s.byte(kEsc).byte(kGs).text(token).byte(kRs);
}

// Words of several lengths with paragraph ends: a body of more than two
// output halves, so that halves are written while the text goes on.
inline std::string prose(int paragraphs = 60) {
    static const char* const words[] = {"the", "filter", "lays", "out", "lines", "of", "text", "at",
                                        "margin", "and", "breaks", "them", "where", "a", "space", "stands"};
    StreamWriter s;
    for (int p = 0; p < paragraphs; ++p) {
        for (int w = 0; w < 60; ++w) s.text(words[(p * 7 + w * 3) % 16]).text(" ");
        s.cmd(0x31C8);
    }
    return s.str();
}

// One command of every row of the token table, with fields each handler
// reads, between words of text. The end-of-text command comes last.
inline std::string everyRow() {
    StreamWriter s;
    s.cmd(0x30D3, {"1", "2", "60", "9"}).cmd(0x4293, {"1", "8"}).cmd(0x4053, {"3", "4"});
    s.cmd(0x3672, {"1", "2", "5", "65"}).cmd(0x3E13, {"2"});
    s.cmd(0x5054, {"3", "01", "02", "03"}).cmd(0x0A8E, {"20", "80", "08"});
    s.open(0x0A93);
    for (int i = 0; i < 20; ++i) s.text("80").us();
    s.text("40").us().text("01").us().rs();
    s.cmd(0x74C8, {"a", "b", "c", "d", "3"}).text("Page #").cmd(0x31C8).text("Sub").cmd(0x60C8);
    s.cmd(0x70C8, {"a", "b", "c", "d", "4"}).text("Foot").cmd(0x60C8);
    s.text("Start").open(0x5EF7).text("x").rs().text("of").cmd(0x4268).text("it").cmd(0x4D10, {"1"});
    s.text("space").cmd(0x484E).text("here").cmd(0x31D3).text("indented").cmd(0x31C8);
    s.text("a").cmd(0x0834).text("b").cmd(0x0A84).text("c").cmd(0x358F).text("d").cmd(0x31C8);
    s.cmd(0x3693, {"1", "8"}).text("indent").cmd(0x31D3).text("again").cmd(0x3685).cmd(0x31C8);
    s.cmd(0x6283, {"2", "0", "0"}).text("Centred title");
    bare(s, "ECT");
    s.cmd(0x31C8).cmd(0x48C1, {"2", "0", "0"}).text("To the right");
    bare(s, "EAT");
    s.cmd(0x31C8).cmd(0x6283, {"1", "4"}).text("fixed").cmd(0x48C1, {"46", "0", "20"}).text("tab");
    s.cmd(0x5065, {"x"}).cmd(0x5025).cmd(0x41D3).text("page").cmd(0x41C8).text("next").cmd(0x4185);
    s.text("fields").cmd(0x4A89, {"ABC", "x"}).text("z").cmd(0x2A42).text("yes").cmd(0x2A45).text("no");
    s.cmd(0x48E9, {"GO"}).cmd(0x1070, {"LPT1", "66"}).cmd(0x59C9, {"A", "", "C"}).cmd(0x0D26, {"JMP"});
    s.cmd(0x5042).text("under").cmd(0x5045).cmd(0x32A2).text("Bold").cmd(0x32A5);
    s.cmd(0x3E89).text("it").cmd(0x1A89).cmd(0x4E13).text("Dbl").cmd(0x4E05).cmd(0x4C53).text("St").cmd(0x4C45);
    s.text("hy").cmd(0x0D13).text("phen").cmd(0x0D08).text("ated").cmd(0x3113).text("bro").cmd(0x3108);
    s.text("ken").cmd(0x11F3, {"q"}).cmd(0x4272, {"12", "x"}).cmd(0x4C75).open(0x60A8).text("1F00").rs();
    s.text(" words to close").cmd(0x11E5).text("after the end");
    return s.str();
}

// Unknown commands, one with a nested command in its field, and a silent one.
inline std::string unknownTokens() {
    StreamWriter s;
    for (int i = 0; i < 6; ++i) {
        s.text("some text ").cmd(static_cast<uint16_t>(0x0C41 + i * 0x0400), {"f"}).text(" more ");
        s.open(0x7E6F).text("f").us().cmd(0x4268).text("g").rs().cmd(0x10C8, {"silent"});
    }
    return s.str();
}

// A page header and footer of two lines each, with the one-mark and a literal.
inline std::string pageLines() {
    StreamWriter s;
    s.cmd(0x74C8, {"a", "b", "c", "d", "7"}).text("Title #").cmd(0x31C8).text("Second");
    s.open(0x5EF7).text("#").rs().cmd(0x60C8);
    s.text("body text ").cmd(0x70C8, {"a", "b", "c", "d", "12"}).text("Foot").open(0x3A10).rs();
    s.cmd(0x31C8).text("Line two").cmd(0x60C8).text("the rest of the text");
    return s.str();
}

// Centring and right alignment: a text of nearly a whole collection block,
// a collection that fills the block before any closing command, centring
// nested in the collected text of another, and a right alignment closed by
// a line end.
inline std::string alignments() {
    StreamWriter s;
    std::string longText;
    while (longText.size() < 480) longText += "centred words ";
    s.text("lead ").cmd(0x6283, {"2", "0", "0"}).text(longText);
    bare(s, "ECT");
    s.cmd(0x48C1, {"2", "0", "0"}).repeat("never closed ", 50);
    s.cmd(0x6283, {"2", "0", "0"}).text("outer ").cmd(0x6283, {"2", "0", "0"}).text("inner");
    bare(s, "ECT");
    s.text("after");
    bare(s, "EAT");
    s.cmd(0x48C1, {"2", "0", "0"}).text("right");
    bare(s, "HNL");
    s.text("tail");
    return s.str();
}

// A line of more spaces than two output halves hold, then a line end that
// takes them all back: the output stream re-reads written halves.
inline std::string deepTakeBack() {
    StreamWriter s;
    s.text("words before ").cmd(0x3693, {"1", "18000"}).cmd(0x31D3).cmd(0x31C8).text("after the spaces");
    return s.str();
}

// Commands that straddle the input's block boundaries (every 8192 bytes), so
// that the read which refills the block happens inside them: in page header
// text, a printer field, an aligned text, the token characters, decimal
// fields and a tab map.
inline std::string blockBoundaries() {
    StreamWriter s;
    auto fillTo = [&s](size_t offset) {
        while (s.size() + 8 < offset) s.text("filler ");
        while (s.size() < offset) s.text("a");
    };
    constexpr size_t kBlock = 8192;
    fillTo(kBlock - 24);
    s.cmd(0x74C8, {"a", "b", "c", "d", "2"}).text("Header text across # the block").cmd(0x60C8);
    fillTo(2 * kBlock - 10);
    s.cmd(0x1070, {"LPT1 printer field", "66"});
    fillTo(3 * kBlock - 20);
    s.cmd(0x6283, {"2", "0", "0"}).text("centred text across the block");
    bare(s, "ECT");
    fillTo(4 * kBlock - 3);
    s.cmd(0x31C8);
    fillTo(5 * kBlock - 9);
    s.cmd(0x3672, {"1", "2", "5", "65"});
    fillTo(6 * kBlock - 30);
    s.cmd(0x0A8E, {"20", "80", "08", "40", "10", "02", "01", "20", "80", "08", "40", "10"});
    s.text(" the end");
    return s.str();
}

inline std::vector<SampleStream> sampleStreams() {
    return {
        {"prose", prose()},
        {"everyRow", everyRow()},
        {"unknownListed", unknownTokens(), Report::list},
        {"unknownMarked", unknownTokens(), Report::marks},
        {"pageLines", pageLines()},
        {"alignments", alignments()},
        {"deepTakeBack", deepTakeBack()},
        {"blockBoundaries", blockBoundaries()},
    };
}

}  // namespace mrxt::test
