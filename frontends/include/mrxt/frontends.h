// The front ends: Markdown and plain text, held in memory, turned into the
// filter's intermediate stream. Text is text: no byte of the input ever
// reaches the stream as a command byte or a control byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mrxt::frontends {

enum class InputKind { markdown, text, stream };

// The kind of an input by its name: ".md" and ".markdown" are Markdown,
// ".txt" plain text, anything else (standard input too) a stream.
InputKind kindFromName(std::string_view path);
// "markdown", "text" or "stream"; nullopt for anything else.
std::optional<InputKind> kindFromWord(std::string_view word);

// Page set-up. Every value left unset keeps the format's own default
// (66 lines a page, the text from column 0 to 70, one tab stop at 15, no
// page header or footer). Columns count from the page's left edge, as the
// margins do.
struct PageSetup {
    std::optional<int> pageLength;
    std::optional<int> leftMargin;
    std::optional<int> rightMargin;
    std::optional<std::vector<int>> tabs;
    // "{page}" in the text stands for the page number.
    std::optional<std::string> header;
    std::optional<std::string> footer;
};

// Sets one page set-up key ("page-length", "margins", "tabs", "header",
// "footer") from its text, as the command line and a Markdown front matter
// give it. false with a reason when the key is not one of them or the value
// does not fit it.
bool setPageKey(PageSetup& setup, std::string_view key, std::string_view value, std::string& error);
// The values of `over` put over those of `base`.
PageSetup overlay(const PageSetup& base, const PageSetup& over);

struct Options {
    PageSetup page;   // over any front matter of a Markdown input
    int codepage = 437;  // 437 or 850: the character set the document is read in
    // When set, the run looks at it as it goes and ends early once it holds
    // anything but 0 (a signal, say): ok and cancelled tell so.
    const std::atomic<int>* stop = nullptr;
};

struct Message {
    bool error = false;
    int line = 0;       // 1-based; 0 when the message concerns no place
    int column = 0;     // 1-based, in characters; 0 when not known
    size_t offset = 0;  // byte offset in the input of the place
    std::string text;
};

// Of each kind of warning (a character written as "?", raw HTML left out)
// the first kWarningsKept are kept with their places; the rest are counted in
// one closing line "N more like this (...)" at the place of the first of them.
inline constexpr size_t kWarningsKept = 200;

struct Result {
    bool ok = false;        // false: an error, and `stream` is empty
    bool cancelled = false; // the run was stopped; ok is false
    std::string stream;     // the intermediate stream
    std::vector<Message> messages;  // in the order of the input
    bool warnings() const {
        for (const Message& m : messages) {
            if (!m.error) return true;
        }
        return false;
    }
};

// One message as the command prints it: "LINE:COLUMN: text" (or "text").
std::string describe(const Message& message);

Result convertMarkdown(std::string_view input, const Options& options);
Result convertText(std::string_view input, const Options& options);
// kind markdown or text.
Result convert(InputKind kind, std::string_view input, const Options& options);

}  // namespace mrxt::frontends
