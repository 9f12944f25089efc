// Token codes that handlers look for in the stream, beyond their own rows:
// the line ends that close a command line or a page header line, and the
// centring command that page header text gives a meaning of its own.
#pragma once

#include "core/status.h"

namespace mrxt::token {

constexpr TokenCode paragraphEnd = 0x31C8;     // ends the line and the paragraph
constexpr TokenCode indentedLineEnd = 0x31D3;  // ends the line, keeps the indent
constexpr TokenCode centre = 0x6283;

}  // namespace mrxt::token
