// The public face of the front ends: input checks, page set-up from options
// and front matter, and the choice of front end.
#include <algorithm>
#include <charconv>

#include "front_ends.h"
#include "mrxt/frontends.h"

namespace mrxt::frontends {

namespace {

// Cuts spaces, tabs and carriage returns from both ends, so that lines ending in CRLF compare like
// those ending in LF. A form feed is kept: run() relies on that to find the page break lines.
std::string_view trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The whole trimmed text must be the number: "12x" stops from_chars at the "x" and fails, and so
// does a value too big for int. A minus sign is read, a plus sign is not. Go by the return value
// alone, as `value` may have been written on failure too.
bool parseNumber(std::string_view s, int& value) {
    s = trim(s);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// Numbers split by commas or spaces.
bool parseList(std::string_view s, std::vector<int>& values) {
    values.clear();
    size_t i = 0;
    while (i < s.size()) {
        size_t end = s.find_first_of(", ", i);
        if (end == std::string_view::npos) end = s.size();
        std::string_view item = s.substr(i, end - i);
        // Two separators in a row leave an empty item, which is skipped: "8, 16" splits into "8",
        // "" and "16" and gives 8 and 16.
        if (!trim(item).empty()) {
            int v = 0;
            if (!parseNumber(item, v)) return false;
            values.push_back(v);
        }
        i = end + 1;
    }
    // A list without a single number is refused, so true means at least one value.
    return !values.empty();
}

// Changes only A to Z, whatever the locale; the bytes of longer UTF-8 sequences stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

InputKind kindFromName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // A dot in front of the whole name is no suffix: ".md" counts as a stream, while "notes.v2.MD"
    // is Markdown by its last dot.
    if (dot == std::string_view::npos || dot == 0) return InputKind::stream;
    std::string suffix = lower(base.substr(dot));
    if (suffix == ".md" || suffix == ".markdown") return InputKind::markdown;
    if (suffix == ".txt") return InputKind::text;
    return InputKind::stream;
}

// Unlike the suffixes above, the words must match in case too: "Markdown" gives nullopt.
std::optional<InputKind> kindFromWord(std::string_view word) {
    if (word == "markdown" || word == "md") return InputKind::markdown;
    if (word == "text") return InputKind::text;
    if (word == "stream") return InputKind::stream;
    return std::nullopt;
}

// Changes `setup` only when the value can be used; otherwise `error` gets a full sentence and
// `setup` stays as it was. Keys are matched in lower case, so a caller with other spellings has to
// lower them first, as readFrontMatter() does.
bool setPageKey(PageSetup& setup, std::string_view key, std::string_view value, std::string& error) {
    if (key == "page-length") {
        int n = 0;
        if (!parseNumber(value, n) || n < detail::kShortestPage || n > detail::kLongestPage) {
            error = "page-length takes a number of lines from " + std::to_string(detail::kShortestPage) + " to " +
                    std::to_string(detail::kLongestPage) + " (the page keeps 6 lines above the text and 6 below it), not \"" +
                    std::string(value) + "\"";
            return false;
        }
        setup.pageLength = n;
        return true;
    }
    if (key == "margins") {
        std::vector<int> v;
        // With LEFT below RIGHT, one bound on each is enough: 0,1 and 77,78 are the outermost
        // pairs that pass.
        if (!parseList(value, v) || v.size() != 2 || v[0] < 0 || v[1] > 78 || v[0] >= v[1]) {
            error = "margins takes LEFT,RIGHT, two columns from 0 to 78 with LEFT less than RIGHT, not \"" +
                    std::string(value) + "\"";
            return false;
        }
        setup.leftMargin = v[0];
        setup.rightMargin = v[1];
        return true;
    }
    if (key == "tabs") {
        std::vector<int> v;
        bool rising = parseList(value, v);
        // `rising` is also the loop's condition, so the first bad column ends it, and a list that
        // did not parse is not looked at. Equal neighbours fail as well: 8,8 does not rise.
        for (size_t i = 0; rising && i < v.size(); ++i) rising = v[i] >= 1 && v[i] <= 255 && (i == 0 || v[i] > v[i - 1]);
        if (!rising || v.size() > 78) {
            error = "tabs takes up to 78 rising columns from 1 to 255, as 8,16,24, not \"" + std::string(value) + "\"";
            return false;
        }
        setup.tabs = v;
        return true;
    }
    // These two take any text, the empty one included, so they cannot fail.
    if (key == "header" || key == "footer") {
        (key == "header" ? setup.header : setup.footer) = std::string(value);
        return true;
    }
    error = "\"" + std::string(key) + "\" is not a page set-up key (page-length, margins, tabs, header, footer)";
    return false;
}

// Only what `over` has set replaces a value of `base`, so the order of the arguments decides which
// side wins. A header set to the empty text counts as set and replaces an earlier one.
PageSetup overlay(const PageSetup& base, const PageSetup& over) {
    PageSetup p = base;
    if (over.pageLength) p.pageLength = over.pageLength;
    if (over.leftMargin) p.leftMargin = over.leftMargin;
    if (over.rightMargin) p.rightMargin = over.rightMargin;
    if (over.tabs) p.tabs = over.tabs;
    if (over.header) p.header = over.header;
    if (over.footer) p.footer = over.footer;
    return p;
}

std::string describe(const Message& m) {
    if (m.line <= 0) return m.text;
    if (m.column <= 0) return "line " + std::to_string(m.line) + ": " + m.text;
    return std::to_string(m.line) + ":" + std::to_string(m.column) + ": " + m.text;
}

namespace {

using detail::Source;

// A front matter block: "---" on the first line, "key: value" lines, and
// "---" or "..." closing it. Only the page set-up keys are read. Returns the
// number of lines it takes (0 when there is none); false on a value that
// cannot be used.
bool readFrontMatter(std::string_view text, PageSetup& setup, int& lines, size_t& bodyStart,
                     std::vector<Message>& messages) {
    // Set before the early returns: without front matter the body starts at the first byte and no
    // line is skipped.
    lines = 0;
    bodyStart = 0;
    size_t first = text.find('\n');
    // Blanks behind the opening "---" are allowed, blanks in front of it are not.
    if (first == std::string_view::npos || trim(text.substr(0, first)) != "---" || text.substr(0, 3) != "---") {
        return true;
    }
    // Find the closing line first: without one, this is no front matter.
    size_t at = first + 1;
    int number = 2;
    std::vector<std::pair<std::string_view, int>> entries;
    bool closed = false;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        std::string_view t = trim(line);
        if (t == "---" || t == "...") {
            closed = true;
            lines = number;
            bodyStart = end == std::string_view::npos ? text.size() : end + 1;
            break;
        }
        entries.emplace_back(line, number);
        if (end == std::string_view::npos) break;
        at = end + 1;
        ++number;
    }
    // The entries were only gathered so far, so an unclosed block leaves no messages and no
    // settings behind, and its text goes to the Markdown parser.
    if (!closed) return true;
    bool ok = true;
    // A bad value does not end the loop, so one run reports all the bad lines.
    for (const auto& entry : entries) {
        // Named copies: a lambda may not capture a structured binding in C++20.
        const std::string_view line = entry.first;
        const int n = entry.second;
        std::string_view t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        auto place = [&](size_t column) {
            Message m;
            m.line = n;
            m.column = static_cast<int>(column) + 1;
            return m;
        };
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            Message m = place(line.find_first_not_of(" \t"));
            m.text = "front matter line is not \"key: value\"; it is left out";
            messages.push_back(std::move(m));
            continue;
        }
        std::string key = lower(trim(line.substr(0, colon)));
        std::string_view value = trim(line.substr(colon + 1));
        // Only a matching pair is taken off, and a lone quote is too short to be one. Quotes keep
        // blanks at the ends of a header, as the trimming is done by now.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        std::string error;
        // Each line fills an empty set-up of its own, and the overlay then adds just that key. A
        // key given twice ends up with its later value.
        PageSetup probe;
        if (!setPageKey(probe, key, value, error)) {
            bool known = key == "page-length" || key == "margins" || key == "tabs" || key == "header" || key == "footer";
            // With nothing behind the colon the search gives npos, and the unsigned sum wraps
            // round to the colon's own index: "tabs:" is marked at column 5.
            Message m = place(known ? colon + 1 + line.substr(colon + 1).find_first_not_of(" \t")
                                    : line.find_first_not_of(" \t"));
            // A known key with a bad value fails the conversion, an unknown key only warns.
            if (known) {
                m.error = true;
                m.text = "front matter: " + error;
                ok = false;
            } else {
                m.text = "front matter key \"" + key + "\" is not read (only page-length, margins, tabs, header and footer are)";
            }
            messages.push_back(std::move(m));
            continue;
        }
        setup = overlay(setup, probe);
    }
    return ok;
}

// Hands on the warnings gathered before the error as well; the stream of such a result is empty.
Result failed(std::vector<Message> messages) {
    Result r;
    r.ok = false;
    r.messages = std::move(messages);
    return r;
}

// The one path behind the public calls: check the input, merge the page set-up, write it at the
// head of the stream, then let the chosen front end write the body through one Writer and one
// Characters.
Result run(InputKind kind, std::string_view input, const Options& options) {
    std::vector<Message> messages;
    // Comes first because Characters::encode() takes only valid UTF-8.
    if (auto bad = detail::checkUtf8(input)) {
        messages.push_back(*bad);
        return failed(std::move(messages));
    }
    if (options.codepage != 437 && options.codepage != 850) {
        Message m;
        m.error = true;
        m.text = "code page " + std::to_string(options.codepage) + " is not one of 437 and 850";
        messages.push_back(std::move(m));
        return failed(std::move(messages));
    }
    detail::Characters characters(options.codepage);
    if (!characters.ready()) {
        Message m;
        m.error = true;
        m.text = "the tables of code page " + std::to_string(options.codepage) + " are missing";
        messages.push_back(std::move(m));
        return failed(std::move(messages));
    }
    characters.watch(options.stop);
    PageSetup page;
    int bodyLine = 0;
    size_t bodyStart = 0;
    if (kind == InputKind::markdown && !readFrontMatter(input, page, bodyLine, bodyStart, messages)) {
        return failed(std::move(messages));
    }
    // The options lie over the front matter and so win. The check comes after the merge, so it
    // sees the values the document will really have.
    page = overlay(page, options.page);
    if (!detail::checkPageSetup(page, messages)) return failed(std::move(messages));

    Source source(input);
    Result result;
    std::string& out = result.stream;
    out.reserve(input.size() + input.size() / 4 + 64);
    detail::Prelude prelude = detail::writePageSetup(out, page, characters, source, messages);
    detail::Writer writer(out, prelude.margins);
    if (kind == InputKind::text) {
        static const std::vector<int> everyEight;
        detail::renderText(input, writer, characters, source, messages, page.tabs ? prelude.tabs : everyEight);
    } else {
        // A line that holds only a form feed breaks the page. The document is
        // parsed whole (a link may use a reference defined on another page),
        // with each such line made blank, and the breaks fall between the
        // blocks where those lines stood.
        std::string_view body = input.substr(bodyStart);
        // Stays empty until the first form-feed line turns up, so a document without one is not
        // copied.
        std::string blanked;
        std::vector<int> pageBreaks;
        int line = bodyLine;
        for (size_t at = 0; at < body.size();) {
            size_t end = body.find('\n', at);
            size_t stop = end == std::string_view::npos ? body.size() : end;
            ++line;
            if (trim(body.substr(at, stop - at)) == "\f") {
                if (blanked.empty()) blanked.assign(body);
                // Blanked in place, byte for byte, so that the line numbers and columns of the
                // parsed text still fit the input.
                for (size_t k = at; k < stop; ++k) blanked[k] = ' ';
                pageBreaks.push_back(line);
            }
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
        detail::renderMarkdown(blanked.empty() ? body : std::string_view(blanked), bodyLine, writer, characters,
                               source, messages, prelude.tabs, pageBreaks);
    }
    writer.setFlags(0);
    // A stopped encode() adds no more glyphs, so the stream may lack text. Neither it nor the
    // messages are handed out.
    if (characters.stopped()) {
        Result r;
        r.cancelled = true;
        return r;
    }
    // Must come before the sort, so that the closing lines are sorted in with the rest.
    characters.closeWarnings(source, messages);
    // The sort is stable: messages of one line keep the order in which they arose.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message& a, const Message& b) { return a.line < b.line; });
    result.ok = true;
    result.messages = std::move(messages);
    return result;
}

}  // namespace

Result convertMarkdown(std::string_view input, const Options& options) {
    return run(InputKind::markdown, input, options);
}

Result convertText(std::string_view input, const Options& options) { return run(InputKind::text, input, options); }

Result convert(InputKind kind, std::string_view input, const Options& options) {
    // Whatever is not text, a stream included, goes the Markdown way with its front matter.
    return run(kind == InputKind::text ? InputKind::text : InputKind::markdown, input, options);
}

}  // namespace mrxt::frontends
