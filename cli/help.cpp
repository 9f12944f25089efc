// Help, usage errors, man pages and completion, all read from the parser's
// own description of the commands and their options.
#include "help.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "console.h"

namespace mrxt::cli {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A footer line that heads what follows ("Examples:", "Exit status:").
bool isHeading(const std::string& line) {
    // Both wrapText and footerSections use this test, so a line that stands alone in the help also
    // starts a section in the man page. The length limit keeps a sentence that happens to end in a
    // colon from counting as a heading.
    return !line.empty() && line[0] != ' ' && line.back() == ':' && line.size() < 30;
}

// Options shown to the user: those in a group (hidden ones have none).
bool shown(const CLI::Option* o) { return !o->get_group().empty(); }

// A command with an empty group is hidden, and leaving it out here drops it from the man pages and
// the completion alike.
std::vector<const CLI::App*> commandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); });
}

// "-o, --output" for an option, its name for a positional.
std::string optionNames(const CLI::Option* o) {
    if (o->get_positional()) return o->get_name();
    std::string names;
    for (const std::string& s : o->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : o->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    return names;
}

// The value an option takes as it is shown ("FILE", "[=FILE]"), or "".
std::string valueText(const CLI::Option* o) {
    // A text set on the option by hand wins over its type name; a type size of 0 marks a flag,
    // which takes no value.
    if (!o->get_option_text().empty()) return o->get_option_text();
    if (o->get_type_size() == 0) return "";
    return o->get_type_name();
}

// Fits the parser's help to a given width: descriptions and the footer pass through wrapText, less
// the name column where they stand beside a name.
class FittedFormatter : public CLI::Formatter {
public:
    // The name column takes a third of the width, held between 24 and 30: width 80 gives 26, 40
    // gives 24 instead of 13, and 100 gives 30 instead of 33.
    explicit FittedFormatter(size_t width) : width_(width) { column_width(std::clamp<size_t>(width / 3, 24, 30)); }

    std::string make_description(const CLI::App* app) const override {
        return wrapText(CLI::Formatter::make_description(app), width_);
    }
    std::string make_option_desc(const CLI::Option* opt) const override {
        // Wrapped to what the name column leaves free, so 80 columns with a 26-column name part
        // give 54 for the text.
        return wrapText(opt->get_description(), width_ - get_column_width());
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_name(), wrapText(sub->get_description(), width_ - get_column_width()),
                                 get_column_width());
        return out.str();
    }
    std::string make_option_opts(const CLI::Option* opt) const override {
        // A positional's name tells what it is; its usage line, whether it is needed.
        if (opt->get_positional()) return opt->get_expected_max() > 1 ? "..." : "";
        return CLI::Formatter::make_option_opts(opt);
    }
    std::string make_footer(const CLI::App* app) const override {
        std::string footer = app->get_footer();
        // An empty footer stays empty, so that no stray blank line ends the help.
        return footer.empty() ? footer : wrapText(footer, width_) + "\n";
    }

private:
    size_t width_;
};

// Damerau-Levenshtein distance (adjacent transpositions count as one edit).
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`. Row 0
    // and column 0 are pure insertions and deletions, and the answer is in the last cell.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped cost one edit on top of the cell before both. For "hepl" and
            // "help" the last cell becomes d[2][2] + 1 = 1, where substitutions alone would give
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The text after "marker" in what, or "".
std::string after(const std::string& what, const std::string& marker) {
    size_t at = what.find(marker);
    return at == std::string::npos ? std::string() : what.substr(at + marker.size());
}

// The option's name at the start of a parser message ("--output: ..."), or "".
std::string leadingName(const std::string& what) {
    size_t colon = what.find(": ");
    return colon == std::string::npos ? std::string() : what.substr(0, colon);
}

// Roff: a backslash printed as itself, a dash that starts an option (or
// stands alone) as a minus sign, and no line that starts like a request.
std::string roff(const std::string& text) {
    // Takes plain text, not roff: escapes already in it would be escaped again. "--page-length"
    // becomes "\-\-page-length", as the dash inside the word follows a letter and stays a hyphen.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(' ||
                                text[i - 1] == '[' || text[i - 1] == '|' || text[i - 1] == '"')) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // The zero-width \& keeps a leading dot or apostrophe from being read as a request. It guards
    // the start of the text, so callers pass one line at a time or text without line breaks of
    // that kind.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Builds the synopsis after the command name: a required positional stands bare, an optional one
// in brackets, and one that takes several values gets "...". The result is roff already and must
// not go through roff() again.
std::string synopsis(const CLI::App* command) {
    std::string s = "[\\fIOPTIONS\\fR]";
    for (const CLI::Option* o : command->get_options([](const CLI::Option* p) { return p->get_positional(); })) {
        std::string name = "\\fI" + roff(o->get_name()) + "\\fR";
        if (o->get_expected_max() > 1) name += "...";
        s += " " + (o->get_required() ? name : "[" + name + "]");
    }
    if (!commandsOf(*command).empty()) s += " \\fICOMMAND\\fR";
    return s;
}

std::string optionsSection(const CLI::App* command) {
    std::string out;
    std::vector<const CLI::Option*> options = command->get_options(shown);
    // Positionals come first; the stable partition keeps the order of definition within both
    // halves.
    std::stable_partition(options.begin(), options.end(), [](const CLI::Option* o) { return o->get_positional(); });
    for (const CLI::Option* o : options) {
        std::string value = valueText(o);
        out += ".TP\n\\fB" + roff(optionNames(o)) + "\\fR";
        if (!value.empty() && !o->get_positional()) {
            // A value text that starts with '[' is joined to the name, as in "--name[=FILE]",
            // because a space there would show a different syntax.
            out += (value[0] == '[' ? "" : " ") + std::string("\\fI") + roff(value) + "\\fR";
        }
        out += "\n" + roff(o->get_description()) + "\n";
    }
    return out;
}

// A help footer in roff. Paragraphs are split by blank lines; a short line
// that ends in ':' heads a section of its own; indented lines are kept as
// they stand. Text before the first heading goes to `description`.
void footerSections(const std::string& footer, std::string& description, std::string& sections) {
    std::string* into = &description;
    std::istringstream lines(footer);
    std::string line;
    bool verbatim = false, paragraph = false;
    // Closes an open block of indented lines. It has to run before any other kind of line and
    // before `into` changes, or the .fi and .RE would land in the wrong string and the following
    // text would stay unfilled.
    auto endVerbatim = [&] {
        if (verbatim) *into += ".fi\n.RE\n";
        verbatim = false;
    };
    while (std::getline(lines, line)) {
        if (line.empty()) {
            endVerbatim();
            paragraph = false;
            continue;
        }
        if (isHeading(line)) {
            endVerbatim();
            // From the first heading on, everything goes to `sections`; nothing switches back to
            // `description`.
            into = &sections;
            *into += ".SH " + upper(line.substr(0, line.size() - 1)) + "\n";
            // A heading opens a paragraph itself, so the first line under it needs no .PP.
            paragraph = true;
            continue;
        }
        if (line[0] == ' ') {
            if (!verbatim) *into += ".RS\n.nf\n";
            verbatim = true;
            // Up to two leading spaces go, since .RS already indents the block; a line indented by
            // four keeps two, which preserves the nesting of examples.
            size_t start = line.find_first_not_of(' ');
            *into += roff(line.substr(std::min(start, size_t{2}))) + "\n";
            continue;
        }
        endVerbatim();
        if (startsWith(line, "- ")) {
            *into += ".IP \\(bu 2\n" + roff(line.substr(2)) + "\n";
            // Plain lines that follow directly belong to the list item, so they must not start a
            // paragraph with .PP.
            paragraph = true;
            continue;
        }
        if (!paragraph) *into += ".PP\n";
        paragraph = true;
        *into += roff(line) + "\n";
    }
    // A footer may end inside an indented block, and what the caller appends next must not fall
    // into it.
    endVerbatim();
}

// Sorts an option's value for the completion: "dir" and "file" get path completion, "word" takes a
// value with nothing to suggest, and "none" is a flag. DIR is tested first, so a value text
// holding both words counts as a directory.
std::string fileKind(const CLI::Option* o) {
    std::string value = valueText(o);
    if (value.find("DIR") != std::string::npos) return "dir";
    // TEXT is free text (the help test holds every other value to its name).
    if (value.find("FILE") != std::string::npos) return "file";
    return value.empty() ? "none" : "word";
}

// The result becomes part of a bash function name, so a dash or dot in the program's name turns
// into an underscore.
std::string shellName(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s;
}

// The completion of the words after `command`, which is word `depth` of the
// line: its commands at the next word, else its options and their values.
std::string completionOf(const CLI::App* command, int depth, const std::string& extraCommand,
                         const std::string& indent) {
    // COMP_WORDS counts the program as word 0, so for depth 0 the first word to complete is 1.
    const std::string next = std::to_string(depth + 1);
    std::string names;
    for (const CLI::App* sub : commandsOf(*command)) names += sub->get_name() + " ";
    std::string options, wantsFile, wantsDir, wantsWord;
    bool positionalFiles = false;
    for (const CLI::Option* o : command->get_options(shown)) {
        std::string kind = fileKind(o);
        if (o->get_positional()) {
            // The completion offers files as soon as there is a positional, whatever its value
            // text says.
            positionalFiles = true;
            continue;
        }
        std::string spelled;
        for (const std::string& s : o->get_snames()) spelled += "-" + s + " ";
        for (const std::string& l : o->get_lnames()) spelled += "--" + l + " ";
        options += spelled;
        // Options with their own value text, such as "[=FILE]", and flags are left out: the word
        // after them is completed as if they were not there.
        if (!o->get_option_text().empty() || kind == "none" || spelled.empty()) continue;
        // Makes a case pattern of the spellings: "-o --output " loses its last space and becomes
        // "-o|--output".
        std::string alternatives = spelled;
        alternatives.pop_back();
        std::replace(alternatives.begin(), alternatives.end(), ' ', '|');
        std::string& into = kind == "file" ? wantsFile : kind == "dir" ? wantsDir : wantsWord;
        into += (into.empty() ? "" : "|") + alternatives;
    }
    std::string out;
    // A command with commands of its own returns from this branch; its options are offered beside
    // the command names, and the value lists gathered above go unused.
    if (!names.empty()) {
        out += indent + "if [ \"$COMP_CWORD\" -eq " + next + " ]; then\n";
        std::string words = names + (extraCommand.empty() ? "" : extraCommand + " ") + options;
        out += indent + "    COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n";
        out += indent + "    return\n" + indent + "fi\n";
        out += indent + "case ${COMP_WORDS[" + next + "]} in\n";
        if (!extraCommand.empty()) {
            // After the extra command the word at depth + 2 is completed with the command names,
            // as in "help" followed by one of them.
            out += indent + extraCommand + ")\n" + indent + "    [ \"$COMP_CWORD\" -eq " + std::to_string(depth + 2) +
                   " ] && COMPREPLY=($(compgen -W \"" + names + "\" -- \"$cur\"))\n" + indent + "    return ;;\n";
        }
        for (const CLI::App* sub : commandsOf(*command)) {
            out += indent + sub->get_name() + ")\n";
            // The recursion moves one word along and passes no extra command, so the extra word is
            // offered at the top level alone.
            out += completionOf(sub, depth + 1, "", indent + "    ");
            out += indent + "    ;;\n";
        }
        out += indent + "esac\n";
        return out;
    }
    // The previous word is tested before the current one, because a value position must win over
    // options and files. Each arm returns; for a plain word it does so with COMPREPLY still empty,
    // so no file names are suggested in place of a number, say.
    out += indent + "case $prev in\n";
    if (!wantsFile.empty()) out += indent + wantsFile + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    if (!wantsDir.empty()) out += indent + wantsDir + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
    if (!wantsWord.empty()) out += indent + wantsWord + ") return ;;\n";
    out += indent + "esac\n";
    out += indent + "if [[ $cur == -* ]]; then\n";
    out += indent + "    COMPREPLY=($(compgen -W \"" + options + "\" -- \"$cur\"))\n";
    if (positionalFiles) out += indent + "else\n" + indent + "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    out += indent + "fi\n";
    return out;
}

}  // namespace

size_t textWidth(int fd) {
    size_t columns = terminalColumns(fd);
    // A count of 0 stands for an unknown width and becomes 80. The bounds keep text readable on
    // extreme terminals: 200 columns give 100, 20 give 40.
    return std::clamp<size_t>(columns == 0 ? 80 : columns, 40, 100);
}

std::string wrapText(const std::string& text, size_t width) {
    // Paragraphs first: lines as their author broke them join up again, so
    // that they break where this width needs.
    std::vector<std::string> paragraphs;
    // Works in two passes: source lines are joined into paragraphs, then each paragraph is broken
    // at `width`. Widths are counted in bytes.
    std::istringstream lines(text);
    bool open = false;  // the last paragraph takes the next plain line
    for (std::string line; std::getline(lines, line);) {
        // Empty lines, indented lines and list items are never joined to what precedes them, which
        // keeps blank lines, examples and lists in shape.
        bool plain = !line.empty() && line[0] != ' ' && line.rfind("- ", 0) != 0;
        if (open && plain) {
            paragraphs.back() += " " + line;
        } else {
            paragraphs.push_back(line);
        }
        // A heading closes its paragraph at once, so the text below it starts on a line of its
        // own.
        open = plain && !isHeading(line);
    }
    std::string out;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::string& paragraph = paragraphs[i];
        if (i > 0) out += '\n';
        // Indented lines are kept whole even when too long, since breaking an example would change
        // it.
        if (paragraph.size() <= width || paragraph[0] == ' ') {
            out += paragraph;
            continue;
        }
        // A list item's lines after its first stand under its text.
        const size_t indent = paragraph.rfind("- ", 0) == 0 ? 2 : 0;
        size_t column = 0;
        bool lineStart = true;
        std::istringstream words(paragraph);
        for (std::string word; words >> word;) {
            // The 1 is the space before the word. At width 10, "alpha beta gamma" puts "beta" at 5
            // + 1 + 4 = 10, which fits, and breaks before "gamma". A word longer than the width
            // gets its own line and sticks out.
            if (!lineStart && column + 1 + word.size() > width) {
                out += '\n' + std::string(indent, ' ');
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            lineStart = false;
        }
    }
    // Reading by lines swallows the final newline, so it is put back.
    if (!text.empty() && text.back() == '\n') out += '\n';
    return out;
}

std::shared_ptr<CLI::Formatter> fittedFormatter(size_t width) { return std::make_shared<FittedFormatter>(width); }

// Returns the closest name, or "" when none is near enough; on a tie the earlier name in `names`
// stays.
std::string nearestName(const std::string& given, const std::vector<std::string>& names) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
        // An unfinished word of two or more letters counts as one edit: "conv" is 3 edits from
        // "convert" and would miss the limit of 2, but as its beginning it gets 1.
        size_t d = given.size() >= 2 && startsWith(name, given) ? 1 : editDistance(given, name);
        size_t allowed = name.size() <= 4 ? 1 : 2;
        // Requiring fewer edits than the word has letters stops a single letter from matching
        // another by replacing it entirely.
        if (d <= allowed && d < given.size() && (best.empty() || d < bestDistance)) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::string> extraArguments(const CLI::ParseError& error, const std::vector<std::string>& given) {
    const std::string listed = after(error.what(), "expected: ");
    // The parser names the arguments it could not place, the tail of those
    // given, joined by spaces and mostly last first. Matching them against
    // the tail keeps names with spaces whole and puts them back in order.
    std::string lastFirst, inOrder;
    // Grows the tail one argument at a time, spelled in both orders. With "convert", "a b", "c"
    // given and "c a b" listed, k = 2 matches the reversed spelling and yields "a b", "c".
    for (size_t k = 1; k <= given.size(); ++k) {
        const std::string& a = given[given.size() - k];
        lastFirst += (k == 1 ? "" : " ") + a;
        inOrder = a + (k == 1 ? "" : " ") + inOrder;
        // Both spellings have the same length, so one test is enough to stop once the tail has
        // outgrown the parser's list.
        if (lastFirst.size() > listed.size()) break;
        if (lastFirst == listed || inOrder == listed) {
            return std::vector<std::string>(given.end() - static_cast<std::ptrdiff_t>(k), given.end());
        }
    }
    // Without a match the parser's own text is returned as one entry, so the result is never empty
    // and the caller may take its front.
    return {listed};
}

// Rewords a parser error for the user. Cases are told apart by exception type and then by the
// parser's wording; a message that fits no pattern falls through to the end and keeps that
// wording.
std::string describeParseError(const CLI::ParseError& error, const std::vector<std::string>& given) {
    const std::string what = error.what();
    const std::string name = leadingName(what);
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::vector<std::string> extras = extraArguments(error, given);
        const std::string& first = extras.front();
        // The first leftover argument decides the message. A lone "-" is an ordinary argument, not
        // an option.
        if (!first.empty() && first[0] == '-' && first != "-") return "unknown option " + first;
        std::string listed;
        for (const std::string& e : extras) listed += (listed.empty() ? "" : " ") + e;
        return std::string(extras.size() > 1 ? "unexpected arguments " : "unexpected argument ") + listed;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        if (what.find("At Most") != std::string::npos) return name + " may be given only once";
        if (what.find(" missing") != std::string::npos) {
            // In "--output: 1 required FILE missing" the word after " required " is the type,
            // giving "--output needs a value (FILE)"; without a type name the brackets are
            // dropped.
            std::string type = after(what, " required ");
            type = type.substr(0, type.find(' '));
            return name + " needs a value" + (type.empty() ? std::string() : " (" + type + ")");
        }
        return name.empty() ? "wrong number of values to an option" : name + ": wrong number of values";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
        std::string rest = after(what, "Could not convert: ");
        size_t eq = rest.find(" = ");
        if (eq != std::string::npos) {
            return rest.substr(0, eq) + " takes a number, not '" + rest.substr(eq + 3) + "'";
        }
    }
    // 12 is the length of " is required"; the size test makes sure a name stands before it. "INPUT
    // is required" becomes "no INPUT given".
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && what.size() > 12 &&
        what.compare(what.size() - 12, 12, " is required") == 0) {
        return "no " + what.substr(0, what.size() - 12) + " given";
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        // "--from: x not in {notation,stream}"
        std::string rest = after(what, ": ");
        size_t notIn = rest.find(" not in {");
        if (!name.empty() && notIn != std::string::npos && rest.back() == '}') {
            // " not in {" is 9 characters, so the list starts at notIn + 9; the length takes off
            // 10 to drop the closing brace as well.
            std::string choices = rest.substr(notIn + 9, rest.size() - notIn - 10);
            size_t last = choices.rfind(',');
            if (last != std::string::npos) choices.replace(last, 1, " or ");
            for (size_t at; (at = choices.find(',')) != std::string::npos;) choices.replace(at, 1, ", ");
            return name + " takes " + choices + ", not '" + rest.substr(0, notIn) + "'";
        }
    }
    std::string text = what;
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Writes the page of the whole program when `sub` is null, else the page of that command. Plain
// text goes through roff() once, while the results of synopsis, optionsSection and footerSections
// are roff already.
std::string manPage(const CLI::App& app, const CLI::App* sub, const std::string& version) {
    const CLI::App* page = sub != nullptr ? sub : &app;
    std::string title = sub != nullptr ? app.get_name() + "-" + sub->get_name() : app.get_name();
    std::string spoken = sub != nullptr ? app.get_name() + " " + sub->get_name() : app.get_name();
    std::string description = page->get_description();
    // The NAME line puts the program's name in front itself, so a description that begins with it
    // would repeat it.
    if (sub == nullptr && startsWith(description, app.get_name() + ": ")) {
        description = description.substr(app.get_name().size() + 2);
    }
    std::string out = ".TH " + upper(roff(title)) + " 1 \"\" \"" + roff(app.get_name() + " " + version) +
                      "\" \"User Commands\"\n.nh\n";
    out += ".SH NAME\n" + roff(title) + " \\- " + roff(description) + "\n";
    out += ".SH SYNOPSIS\n.B " + roff(spoken) + "\n";
    if (sub == nullptr) {
        out += "\\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n";
    } else {
        out += synopsis(sub) + "\n";
    }
    // The footer is split before anything of it is written: its opening text becomes the
    // DESCRIPTION here, and its headed sections wait until after the options and commands.
    std::string described, sections;
    footerSections(page->get_footer(), described, sections);
    if (!described.empty()) out += ".SH DESCRIPTION\n" + described;
    if (sub == nullptr) {
        out += ".SH COMMANDS\n";
        for (const CLI::App* command : commandsOf(app)) {
            out += ".TP\n\\fB" + roff(command->get_name()) + "\\fR\n" + roff(command->get_description()) + "; see\n\\fB\\%" +
                   roff(app.get_name() + "-" + command->get_name()) + "\\fR(1).\n";
        }
        out += ".TP\n\\fBhelp\\fR [\\fICOMMAND\\fR]\nShow the help of the command, or of one command.\n";
    }
    out += ".SH OPTIONS\n" + optionsSection(page);
    if (sub != nullptr && !commandsOf(*sub).empty()) {
        // Commands of a command: each with its synopsis, options and notes.
        out += ".SH COMMANDS\n";
        // Goes one level down: a nested command with commands of its own shows COMMAND in its
        // synopsis, but they are not described.
        for (const CLI::App* nested : commandsOf(*sub)) {
            std::string name = roff(spoken + " " + nested->get_name());
            out += ".SS " + name + "\n.B " + name + "\n" + synopsis(nested) + "\n.PP\n" +
                   roff(nested->get_description()) + "\n" + optionsSection(nested);
            std::string text, headed;
            footerSections(nested->get_footer(), text, headed);
            out += text;
            // Its own headings become plain paragraphs within its part.
            std::istringstream lines(headed);
            // These lines are roff already, so they are copied without escaping. ".SH NOTES" loses
            // its first 4 characters and becomes a bold "NOTES" after .PP, because a real .SH
            // would end the COMMANDS section.
            for (std::string line; std::getline(lines, line);) {
                out += (startsWith(line, ".SH ") ? ".PP\n\\fB" + line.substr(4) + "\\fR" : line) + "\n";
            }
        }
    }
    out += sections;
    out += ".SH SEE ALSO\n";
    std::string seeAlso;
    if (sub != nullptr) seeAlso = "\\fB" + roff(app.get_name()) + "\\fR(1)";
    for (const CLI::App* command : commandsOf(app)) {
        // A page does not refer to itself.
        if (command == sub) continue;
        if (!seeAlso.empty()) seeAlso += ",\n";
        seeAlso += "\\fB\\%" + roff(app.get_name() + "-" + command->get_name()) + "\\fR(1)";
    }
    out += seeAlso + "\n";
    return out;
}

// Returns a bash script with one function that holds the whole command tree as nested case
// statements, followed by the line that registers it.
std::string bashCompletion(const CLI::App& app) {
    const std::string fn = "_" + shellName(app.get_name());
    std::string out = "# bash completion for " + app.get_name() + ", made by " + app.get_name() +
                      " from its own parser when it is built.\n";
    out += fn + "() {\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
    out += "    COMPREPLY=()\n";
    out += completionOf(&app, 0, "help", "    ");
    out += "}\n";
    // With -o filenames bash treats the matches as file names, quoting special characters and
    // adding a slash to directories.
    out += "complete -o filenames -F " + fn + " " + app.get_name() + "\n";
    return out;
}

}  // namespace mrxt::cli
