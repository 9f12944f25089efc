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
        s.cmd("HNL");
    }
    return s.str();
}

// One command of every row of the token table, with fields each handler
// reads, between words of text. The end-of-text command comes last.
inline std::string everyRow() {
    StreamWriter s;
    s.cmd("SFL", {"1", "2", "60", "9"}).cmd("STP", {"1", "8"}).cmd("SBP", {"3", "4"});
    s.cmd("RSM", {"1", "2", "5", "65"}).cmd("SPO", {"2"});
    s.cmd("TBT", {"3", "01", "02", "03"}).cmd("NTB", {"20", "80", "08"});
    s.open("STB");
    for (int i = 0; i < 20; ++i) s.text("80").us();
    s.text("40").us().text("01").us().rs();
    s.cmd("HF2", {"a", "b", "c", "d", "3"}).text("Page #").cmd("HNL").text("Sub").cmd("HFX");
    s.cmd("HF1", {"a", "b", "c", "d", "4"}).text("Foot").cmd("HFX");
    s.text("Start").open("WWW").text("x").rs().text("of").cmd("HSP").text("it").cmd("PHS", {"1"});
    s.text("space").cmd("NBR").text("here").cmd("SNL").text("indented").cmd("HNL");
    s.text("a").cmd("TAB").text("b").cmd("DTB").text("c").cmd("OLM").text("d").cmd("HNL");
    s.cmd("STM", {"1", "8"}).text("indent").cmd("SNL").text("again").cmd("ETM").cmd("HNL");
    s.cmd("CTX", {"2", "0", "0"}).text("Centred title");
    bare(s, "ECT");
    s.cmd("HNL").cmd("AFR", {"2", "0", "0"}).text("To the right");
    bare(s, "EAT");
    s.cmd("HNL").cmd("CTX", {"1", "4"}).text("fixed").cmd("AFR", {"46", "0", "20"}).text("tab");
    s.cmd("ECT", {"x"}).cmd("EAT").cmd("SNP").text("page").cmd("HNP").text("next").cmd("ELP");
    s.text("fields").cmd("ITR", {"ABC", "x"}).text("z").cmd("BRJ").text("yes").cmd("ERJ").text("no");
    s.cmd("IGR", {"GO"}).cmd("PCD", {"LPT1", "66"}).cmd("INV", {"A", "", "C"}).cmd("FIC", {"JMP"});
    s.cmd("BBT").text("under").cmd("EBT").cmd("BUL").text("Bold").cmd("EUL");
    s.cmd("ITO").text("it").cmd("ITF").cmd("SPS").text("Dbl").cmd("EPS").cmd("SBS").text("St").cmd("EBS");
    s.text("hy").cmd("SHC").text("phen").cmd("HHC").text("ated").cmd("SHL").text("bro").cmd("HHL");
    s.text("ken").cmd("SOD", {"q"}).cmd("RSP", {"12", "x"}).cmd("UCS").open("HEX").text("1F00").rs();
    s.text(" words to close").cmd("EOD").text("after the end");
    return s.str();
}

// Unknown commands, one with a nested command in its field, and a silent one.
inline std::string unknownTokens() {
    StreamWriter s;
    for (int i = 0; i < 6; ++i) {
        s.text("some text ").cmd(static_cast<uint16_t>(0x0C41 + i * 0x0400), {"f"}).text(" more ");
        s.open("OS4").text("f").us().cmd("HSP").text("g").rs().cmd("HFD", {"silent"});
    }
    return s.str();
}

// A page header and footer of two lines each, with the one-mark and a literal.
inline std::string pageLines() {
    StreamWriter s;
    s.cmd("HF2", {"a", "b", "c", "d", "7"}).text("Title #").cmd("HNL").text("Second");
    s.open("WWW").text("#").rs().cmd("HFX");
    s.text("body text ").cmd("HF1", {"a", "b", "c", "d", "12"}).text("Foot").open("PPN").rs();
    s.cmd("HNL").text("Line two").cmd("HFX").text("the rest of the text");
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
    s.text("lead ").cmd("CTX", {"2", "0", "0"}).text(longText);
    bare(s, "ECT");
    s.cmd("AFR", {"2", "0", "0"}).repeat("never closed ", 50);
    s.cmd("CTX", {"2", "0", "0"}).text("outer ").cmd("CTX", {"2", "0", "0"}).text("inner");
    bare(s, "ECT");
    s.text("after");
    bare(s, "EAT");
    s.cmd("AFR", {"2", "0", "0"}).text("right");
    bare(s, "HNL");
    s.text("tail");
    return s.str();
}

// A line of more spaces than two output halves hold, then a line end that
// takes them all back: the output stream re-reads written halves.
inline std::string deepTakeBack() {
    StreamWriter s;
    s.text("words before ").cmd("STM", {"1", "18000"}).cmd("SNL").cmd("HNL").text("after the spaces");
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
    s.cmd("HF2", {"a", "b", "c", "d", "2"}).text("Header text across # the block").cmd("HFX");
    fillTo(2 * kBlock - 10);
    s.cmd("PCD", {"LPT1 printer field", "66"});
    fillTo(3 * kBlock - 20);
    s.cmd("CTX", {"2", "0", "0"}).text("centred text across the block");
    bare(s, "ECT");
    fillTo(4 * kBlock - 3);
    s.cmd("HNL");
    fillTo(5 * kBlock - 9);
    s.cmd("RSM", {"1", "2", "5", "65"});
    fillTo(6 * kBlock - 30);
    s.cmd("NTB", {"20", "80", "08", "40", "10", "02", "01", "20", "80", "08", "40", "10"});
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
