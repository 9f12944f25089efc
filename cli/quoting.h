// Names of files as the command shows them. A name is bytes: it may hold a
// line end, an escape sequence or bytes that are not UTF-8, none of which may
// reach a one-line message or a terminal as they stand, and a JSON string
// must give back the very bytes.
#pragma once

#include <string>
#include <string_view>

namespace mrxt::cli {

// A name for a message, quoted as a POSIX shell would read it back: left as
// it is when it holds only letters, digits, `%+,-./:=@_` and printable UTF-8
// (and is not empty); else in single quotes, with a single quote as \' and
// each control character or byte that is not UTF-8 as $'\ooo' (octal; $'\n'
// and $'\t' for a line end and a tab). `a b` becomes 'a b', a line end in
// `x<LF>y` gives 'x'$'\n''y'.
std::string quoteName(std::string_view name);

// `bytes` as a JSON string, quotes included. Valid UTF-8 stays as it is;
// `"`, `\` and control characters are escaped; each byte that is not part of
// valid UTF-8 becomes \udcXX, XX being the byte (0x80 to 0xFF): a lone low
// surrogate, which no text holds, so a reader that maps U+DC80..U+DCFF back to
// the bytes 0x80..0xFF (as Python's "surrogateescape" does) gets the name
// exactly.
std::string jsonString(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4), or
// 0 when it does not start with one (an ASCII byte counts as one).
size_t utf8SequenceLength(std::string_view text);

}  // namespace mrxt::cli
