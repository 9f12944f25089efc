/*
 * Builds the bytes of a test document: a 1024-byte header block, a body and padding. Numbers go in
 * as two bytes, low byte first, and texts behind a length byte, at offsets the caller gives. The
 * line count and length fields are worked out only in bytes(), which overwrites whatever was set
 * there before.
 */
#include "hand_document.h"

#include <algorithm>

namespace mrxt::readertest {

std::string HandDocument::defaults() {
    std::string h(1024, '\0');
    auto put = [&h](size_t at, int v) {
        h[at] = static_cast<char>(v & 0xFF);
        h[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put(0x000, 66);
    put(0x002, 6);
    put(0x004, 6);
    put(0x00A, 10);
    put(0x00C, 70);
    put(0x00E, 1);
    put(0x010, 15);
    put(0x0AC, 15);
    for (size_t area : {0x149, 0x193, 0x1E5, 0x22F}) h.replace(area, 71, std::string(71, ' '));
    h.replace(0x280, 7, std::string("\x06") + "IBM   ");
    h.replace(0x288, 5, "\x04" "1.00");
    h.replace(0x293, 80, std::string(80, ' '));
    h.replace(0x2E4, 5, "\x04" "PRN:");
    return h;
}

void HandDocument::word(size_t at, int v) {
    header[at] = static_cast<char>(v & 0xFF);
    header[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void HandDocument::text(size_t at, const std::string& t) {
    header[at] = static_cast<char>(t.size());
    header.replace(at + 1, t.size(), t);
}

std::string HandDocument::bytes(bool closing, size_t uncounted) {
    std::string b = closing ? body + '\x0e' : body;
    size_t length = b.size() - uncounted;
    word(0x006, static_cast<int>(std::count(b.begin(), b.end(), '\x0d')) - 1);
    word(0x008, static_cast<int>(length));
    if (b.size() > 32768) header.replace(0x281, 6, "TYPE 2");
    // The padding fills up the last 512-byte block of the counted length; a length that already
    // ends on a block gets 512 spaces more.
    return header + b + std::string(512 - length % 512, ' ');
}

}  // namespace mrxt::readertest
