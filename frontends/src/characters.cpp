#include "characters.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace mrxt::frontends::detail {

std::optional<Message> checkUtf8(std::string_view text, int firstLine) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int line = firstLine;
    size_t lineStart = 0;
    for (int32_t i = 0; i < length;) {
        // ASCII needs no decoding: only its line ends are counted.
        if (s[i] < 0x80) {
            if (s[i] == '\n') {
                ++line;
                lineStart = static_cast<size_t>(i) + 1;
            }
            ++i;
            continue;
        }
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            Message m;
            m.error = true;
            m.line = line;
            m.offset = static_cast<size_t>(at);
            m.column = 0;
            m.text = "invalid UTF-8 at byte offset " + std::to_string(at) + " (byte " +
                     std::to_string(static_cast<size_t>(at) - lineStart + 1) + " of the line)";
            return m;
        }
        if (c == '\n') {
            ++line;
            lineStart = static_cast<size_t>(i);
        }
    }
    return std::nullopt;
}

Characters::Characters(int codepage) {
    const char* name = codepage == 850 ? "ibm-850" : codepage == 437 ? "ibm-437" : nullptr;
    if (name == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) return;
    // The code page's upper half, read through its converter: which character
    // each byte 128 to 255 stands for.
    for (int b = 128; b < 256; ++b) {
        char byte = static_cast<char>(b);
        UChar units[4];
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        int32_t n = ucnv_toUChars(converter, units, 4, &byte, 1, &status);
        if (U_FAILURE(status) || n < 1) continue;
        UChar32 c;
        int32_t k = 0;
        U16_NEXT(units, k, n, c);
        if (k != n || c == 0xFFFD || c == 0x1A || c < 128) continue;
        upper_.emplace_back(static_cast<char32_t>(c), static_cast<uint8_t>(b));
    }
    ucnv_close(converter);
    std::sort(upper_.begin(), upper_.end());
    ready_ = !upper_.empty();
}

Characters::~Characters() = default;

icu::Transliterator* Characters::latinAscii() {
    if (!latinAsciiTried_) {
        latinAsciiTried_ = true;
        UErrorCode status = U_ZERO_ERROR;
        latinAscii_.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) latinAscii_.reset();
    }
    return latinAscii_.get();
}

icu::Transliterator* Characters::anyLatin() {
    if (!anyLatinTried_) {
        anyLatinTried_ = true;
        UErrorCode status = U_ZERO_ERROR;
        anyLatin_.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) anyLatin_.reset();
    }
    return anyLatin_.get();
}

namespace {

bool isWhite(char32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool allPrintableAscii(const icu::UnicodeString& s) {
    for (int32_t i = 0; i < s.length(); ++i) {
        UChar u = s.charAt(i);
        if (u < 32 || u > 126) return false;
    }
    return true;
}

}  // namespace

void Characters::transliterate(const icu::UnicodeString& stretch, uint8_t flags, Place place,
                               const Source& source, Glyphs& out, std::vector<Message>& messages) {
    icu::UnicodeString s = stretch;
    if (icu::Transliterator* t = latinAscii()) t->transliterate(s);
    if (!allPrintableAscii(s)) {
        if (icu::Transliterator* any = anyLatin()) {
            s = stretch;
            any->transliterate(s);
            if (icu::Transliterator* t = latinAscii()) t->transliterate(s);
        }
    }
    if (allPrintableAscii(s)) {
        for (int32_t i = 0; i < s.length(); ++i) {
            push(out, Glyph{static_cast<uint8_t>(s.charAt(i)), false, flags}, place, source, messages);
        }
        return;
    }
    // Character by character, so that each one without a form is named.
    for (int32_t k = 0; k < stretch.length();) {
        UChar32 c = stretch.char32At(k);
        k += U16_LENGTH(c);
        transliterate(static_cast<char32_t>(c), flags, place, source, out, messages);
        place.byteColumn += U8_LENGTH(c);
    }
}

void Characters::transliterate(char32_t c, uint8_t flags, Place place, const Source& source, Glyphs& out,
                               std::vector<Message>& messages) {
    icu::UnicodeString s(static_cast<UChar32>(c));
    bool control = u_iscntrl(static_cast<UChar32>(c)) != 0;
    if (!control) {
        if (icu::Transliterator* t = latinAscii()) t->transliterate(s);
        if (!allPrintableAscii(s)) {
            if (icu::Transliterator* any = anyLatin()) {
                s = icu::UnicodeString(static_cast<UChar32>(c));
                any->transliterate(s);
                if (icu::Transliterator* t = latinAscii()) t->transliterate(s);
            }
        }
    }
    if (control || !allPrintableAscii(s)) {
        out.push_back({'?', false, flags});
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
        (control ? noFormControl_ : noForm_)
            .warn(source, place,
                  std::string(control ? "control character " : "character ") + hex +
                      " has no form in the document's character set; written as ?",
                  messages);
        return;
    }
    for (int32_t i = 0; i < s.length(); ++i) {
        push(out, Glyph{static_cast<uint8_t>(s.charAt(i)), false, flags}, place, source, messages);
    }
}

void Characters::pushAfterHigh(Glyphs& out, Glyph g, Place place, const Source& source,
                               std::vector<Message>& messages) {
    Glyph& before = out.back();
    if (g.literal && before.endsHigh()) {
        // This byte would read as an attribute byte: its ASCII form instead.
        transliterate(g.cp, 0, place, source, out, messages);
        return;
    }
    if (!g.literal && before.plainHigh()) {
        // The byte in front would read as an attributed character: it goes
        // in its ASCII form.
        char32_t cp = before.cp;
        out.pop_back();
        transliterate(cp, 0, place, source, out, messages);
    }
    out.push_back(g);
}

namespace {
constexpr int32_t kTransliteratedPiece = 4096;  // UTF-16 units
}

void Characters::closeWarnings(const Source& source, std::vector<Message>& messages) {
    noFormControl_.close(source, "control characters written as ?", messages);
    noForm_.close(source, "characters with no form written as ?", messages);
}

void Characters::encode(std::string_view text, uint8_t flags, Place place, const Source& source, Glyphs& out,
                        std::vector<Message>& messages) {
    size_t i = 0;
    while (i < text.size()) {
        // The stop flag is looked at every 4096 bytes of a text.
        if ((i & 4095) == 0 && stopped()) return;
        // The ASCII stretch goes straight through.
        auto b = static_cast<uint8_t>(text[i]);
        if (flags == 0 && b >= 32 && b < 127) {
            // Printable ASCII without attributes never reads as an
            // attribute byte: the run goes on as it stands, up to the next
            // place the stop flag is looked at.
            size_t end = i + 1;
            size_t limit = std::min(text.size(), (i | 4095) + 1);
            while (end < limit && static_cast<uint8_t>(text[end]) >= 32 && static_cast<uint8_t>(text[end]) < 127) {
                ++end;
            }
            size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k) out[at + (k - i)] = Glyph{static_cast<uint8_t>(text[k]), false, 0};
            place.byteColumn += static_cast<int>(end - i);
            i = end;
            continue;
        }
        if (b < 128) {
            if (b >= 32 && b < 127) {
                push(out, Glyph{b, false, flags}, place, source, messages);
            } else if (isWhite(b)) {
                out.push_back({' ', false, flags});
            } else {
                transliterate(b, flags, place, source, out, messages);
            }
            ++i;
            ++place.byteColumn;
            continue;
        }
        // A stretch of other characters, composed first, so that a letter and
        // its accent written apart find the code page's accented letter.
        size_t end = i;
        while (end < text.size() && static_cast<uint8_t>(text[end]) >= 128) ++end;
        // The letter in front of the stretch joins it: an accent written
        // apart after it belongs to it.
        if (i > 0 && !out.empty() && static_cast<uint8_t>(text[i - 1]) > 32 && static_cast<uint8_t>(text[i - 1]) < 127 &&
            out.back().byte == static_cast<uint8_t>(text[i - 1]) && !out.back().literal) {
            out.pop_back();
            --i;
            --place.byteColumn;
        }
        icu::UnicodeString stretch =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + i, static_cast<int32_t>(end - i)));
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status) && nfc != nullptr) {
            icu::UnicodeString composed = nfc->normalize(stretch, status);
            if (U_SUCCESS(status)) stretch = composed;
        }
        // Places move by the bytes of the input; after composition they are
        // counted by characters, close enough for a message. Characters
        // that the code page lacks are transliterated a stretch at a time,
        // so that a word of another script stays one word.
        icu::UnicodeString pending;
        Place pendingPlace = place;
        auto flush = [&] {
            if (pending.isEmpty() || stopped()) return;
            transliterate(pending, flags, pendingPlace, source, out, messages);
            pending.remove();
        };
        for (int32_t k = 0; k < stretch.length();) {
            UChar32 c = stretch.char32At(k);
            k += U16_LENGTH(c);
            auto cp = static_cast<char32_t>(c);
            if (c > 32 && c < 127) {
                flush();
                push(out, Glyph{static_cast<uint8_t>(c), false, flags}, place, source, messages);
                place.byteColumn += 1;
                continue;
            }
            if (flags == 0) {
                auto found = std::lower_bound(upper_.begin(), upper_.end(), std::make_pair(cp, uint8_t{0}));
                if (found != upper_.end() && found->first == cp) {
                    flush();
                    push(out, Glyph{found->second, true, 0, cp}, place, source, messages);
                    place.byteColumn += U8_LENGTH(c);
                    continue;
                }
            }
            if (c == 0xA0 || c == 0x2028 || c == 0x2029 || u_isUWhiteSpace(c)) {
                flush();
                out.push_back({' ', false, flags});
            } else {
                // ICU moves the rest of the text along at each replacement,
                // so one stretch of a million characters costs the square:
                // a stretch longer than any word goes in pieces.
                if (pending.length() >= kTransliteratedPiece) flush();
                if (pending.isEmpty()) pendingPlace = place;
                pending.append(c);
            }
            place.byteColumn += U8_LENGTH(c);
        }
        flush();
        i = end;
    }
}

}  // namespace mrxt::frontends::detail
