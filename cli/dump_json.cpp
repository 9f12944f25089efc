// The JSON form of `mrxt dump`, for programs: the same fields as the readable
// form. Body bytes are taken as Latin-1 code points, so every byte survives.
#include <cstdio>
#include <sstream>

#include "dump_model.h"

namespace mrxt::cli {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast a signed char of 0xE9 would be negative and print as ffffffe9, not as
        // four digits.
        auto v = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (v < 32 || v > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", v);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Writes the set bits as numbers, lowest first: 5 gives [1,4] and 0 gives [].
std::string flagArray(uint8_t flags) {
    std::string out = "[";
    for (uint8_t bit = 1; bit <= 8; bit <<= 1) {
        if ((flags & bit) == 0) continue;
        // A size above 1 means that a number already follows the bracket, so a comma is due.
        if (out.size() > 1) out += ",";
        out += std::to_string(bit);
    }
    return out + "]";
}

// `length` is the stored byte and can exceed the characters in `text`: a stored 90 in a 71-byte
// area is written as 90 beside 71 characters.
std::string textField(const TextField& f) {
    return "{\"length\":" + std::to_string(f.length) + ",\"text\":" + jsonString(f.text) + "}";
}

// Reads two entries, so `lines` must point to an array of at least two.
std::string pageLines(int16_t number, const TextField* lines) {
    return "{\"number\":" + std::to_string(number) + ",\"lines\":[" + textField(lines[0]) + "," +
           textField(lines[1]) + "]}";
}

// tabCount is written as stored, while tabStops lists the entries really read: a count of -1
// stands beside an empty array.
std::string header(const HeaderView& h) {
    std::ostringstream s;
    s << "{\"pageLength\":" << h.pageLength << ",\"pageSettings\":[" << h.pageSetting2 << "," << h.pageSetting4
      << "],\"leftMargin\":" << h.leftMargin << ",\"rightMargin\":" << h.rightMargin
      << ",\"tabCount\":" << h.tabCount << ",\"tabStops\":[";
    for (size_t i = 0; i < h.tabs.size(); ++i) {
        s << (i ? "," : "") << "{\"column\":" << h.tabs[i].column << ",\"code\":" << h.tabs[i].code << "}";
    }
    s << "],\"pageHeader\":" << pageLines(h.headerNumber, h.headerLines)
      << ",\"pageFooter\":" << pageLines(h.footerNumber, h.footerLines) << ",\"lineCount\":" << h.lineCount
      << ",\"bodyLength\":" << h.bodyLength << ",\"typeMark\":" << jsonString(h.typeMark.text)
      << ",\"version\":" << jsonString(h.version.text) << ",\"deviceName\":" << jsonString(h.deviceName.text)
      << "}";
    return s.str();
}

std::string line(const BodyLine& l, size_t number) {
    std::ostringstream s;
    // The pieces joined again without their flags, so a program can search the line's text without
    // walking the runs.
    std::string all;
    for (const Piece& p : l.pieces) all += p.text;
    s << "{\"number\":" << number << ",\"offset\":" << l.offset << ",\"kind\":\""
      << (l.command ? "command" : "text") << "\",\"ended\":" << (l.ended ? "true" : "false")
      << ",\"afterEndMark\":" << (l.afterEndMark ? "true" : "false") << ",\"text\":" << jsonString(all)
      << ",\"runs\":[";
    for (size_t i = 0; i < l.pieces.size(); ++i) {
        s << (i ? "," : "") << "{\"flags\":" << flagArray(l.pieces[i].flags)
          << ",\"text\":" << jsonString(l.pieces[i].text) << "}";
    }
    s << "]}";
    return s.str();
}

std::string body(const DocumentView& view) {
    std::ostringstream s;
    s << "{\"offset\":" << view.bodyOffset << ",\"length\":" << view.bodyBytes << ",\"markBytes\":"
      << view.markBytes << ",\"opening\":[";
    // The cast makes the stream write a number; a uint8_t would come out as a raw character.
    for (size_t i = 0; i < view.opening.size(); ++i) s << (i ? "," : "") << static_cast<int>(view.opening[i]);
    s << "],\"lines\":[";
    // Numbers are not stored in the lines: they come from the position here, counted from 1.
    for (size_t i = 0; i < view.lines.size(); ++i) s << (i ? "," : "") << "\n    " << line(view.lines[i], i + 1);
    s << "],\"endMark\":";
    // The two branches have different types, a number and a string, so they cannot share one
    // conditional expression.
    if (view.endMark >= 0) s << view.endMark; else s << "null";
    s << "}";
    return s.str();
}

}  // namespace

// Writes one complete JSON object with a line feed after it. A file too short for a header block
// still gets all the keys: header, body and padding are null, and the problems say why.
std::string renderJson(const DocumentView& view, const std::string& name) {
    std::ostringstream s;
    s << "{\"file\":" << jsonString(name) << ",\"size\":" << view.size << ",\n \"header\":";
    if (view.hasHeader) s << header(view.header); else s << "null";
    s << ",\n \"body\":";
    if (view.hasHeader) s << body(view); else s << "null";
    s << ",\n \"padding\":";
    if (view.hasHeader) {
        s << "{\"offset\":" << view.paddingOffset << ",\"length\":" << view.paddingLength << "}";
    } else {
        s << "null";
    }
    s << ",\n \"problems\":[";
    // With no problems the loop writes nothing and the array closes as [].
    for (size_t i = 0; i < view.problems.size(); ++i) {
        const Problem& p = view.problems[i];
        s << (i ? "," : "") << "\n    {\"severity\":\"" << (p.error ? "error" : "warning") << "\",\"offset\":"
          << p.offset << ",\"reason\":" << jsonString(p.reason) << "}";
    }
    s << "]}\n";
    return s.str();
}

}  // namespace mrxt::cli
