// From UTF-8 to the document's characters: ASCII as it stands, what the code
// page holds as its byte, the rest transliterated to ASCII, and "?" with a
// warning where nothing fits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "stream.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Transliterator;
class UnicodeString;
U_NAMESPACE_END

namespace mrxt::frontends::detail {

// The first invalid UTF-8 sequence of `text`, as an error message naming its
// line and byte offset; nullopt when the text is valid.
std::optional<Message> checkUtf8(std::string_view text, int firstLine = 1);

class Characters {
public:
    // codepage: 437 or 850. false from ready() when ICU lacks the table.
    explicit Characters(int codepage);
    ~Characters();
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;
    bool ready() const { return ready_; }
    // The run's stop flag: once it holds anything but 0, encode() adds
    // nothing more and stopped() says so.
    void watch(const std::atomic<int>* stop) { stop_ = stop; }
    bool stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed) != 0; }

    // Appends the glyphs of valid UTF-8 `text` under `flags`. A character
    // with no form becomes "?" and a warning for `place` (moved along the
    // text) goes to `messages`. Tabs, line ends and other white space become
    // spaces; any other control character has no form.
    void encode(std::string_view text, uint8_t flags, Place place, const Source& source, Glyphs& out,
                std::vector<Message>& messages);
    // The closing line of each kind of warning that had some left out.
    void closeWarnings(const Source& source, std::vector<Message>& messages);

private:
    void transliterate(const icu::UnicodeString& stretch, uint8_t flags, Place place, const Source& source,
                       Glyphs& out, std::vector<Message>& messages);
    void transliterate(char32_t c, uint8_t flags, Place place, const Source& source, Glyphs& out,
                       std::vector<Message>& messages);
    // Appends a literal or attributed glyph so that no reader can take it,
    // or the one in front of it, for an attribute byte.
    void push(Glyphs& out, Glyph g, Place place, const Source& source, std::vector<Message>& messages) {
        // Most glyphs cannot read as an attribute byte: they go straight on.
        if (out.empty() || !g.looksLikeAttribute()) {
            out.push_back(g);
            return;
        }
        pushAfterHigh(out, g, place, source, messages);
    }
    // A glyph that would read as an attribute byte after the one in front.
    void pushAfterHigh(Glyphs& out, Glyph g, Place place, const Source& source, std::vector<Message>& messages);
    icu::Transliterator* latinAscii();
    icu::Transliterator* anyLatin();

    bool ready_ = false;
    std::vector<std::pair<char32_t, uint8_t>> upper_;  // code point -> byte 128..255, sorted
    std::unique_ptr<icu::Transliterator> latinAscii_;
    std::unique_ptr<icu::Transliterator> anyLatin_;
    bool latinAsciiTried_ = false;
    bool anyLatinTried_ = false;
    const std::atomic<int>* stop_ = nullptr;
    WarningBound noFormControl_;
    WarningBound noForm_;
};

}  // namespace mrxt::frontends::detail
