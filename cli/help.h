// What the command tells about itself: help fitted to the terminal, usage
// errors in its own words, the nearest command to a mistyped one, and the
// man pages and bash completion made from the same parser, so that every
// command the parser knows gets them without a list kept elsewhere.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace mrxt::cli {

// The width to fit text to on descriptor fd: the terminal's when fd is one,
// else $COLUMNS, else 80; kept between 40 and 100 so that lines stay readable.
size_t textWidth(int fd);

// Breaks every line of text longer than width at spaces; a line that starts
// with a space (an example, a table) is kept as it stands.
std::string wrapText(const std::string& text, size_t width);

// A help formatter that fits descriptions and footers to width columns.
std::shared_ptr<CLI::Formatter> fittedFormatter(size_t width);

// The name among names nearest to given (edit distance, a prefix counts as
// near), or "" when none is near enough to be the one meant.
std::string nearestName(const std::string& given, const std::vector<std::string>& names);

// The arguments an error of arguments left over names, in the order of
// `given` (the arguments after the program's name).
std::vector<std::string> extraArguments(const CLI::ParseError& error, const std::vector<std::string>& given);

// A parser error in the command's words, without "mrxt: " and without the
// pointer to the help; `given` are the arguments after the program's name.
std::string describeParseError(const CLI::ParseError& error, const std::vector<std::string>& given);

// The man page of the whole command (sub == nullptr) or of one command, in roff.
std::string manPage(const CLI::App& app, const CLI::App* sub, const std::string& version);

// A bash completion script for every command and option of app.
std::string bashCompletion(const CLI::App& app);

}  // namespace mrxt::cli
