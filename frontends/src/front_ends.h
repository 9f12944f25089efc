// The front ends' shared inside.
#pragma once

#include <string_view>
#include <vector>

#include "characters.h"
#include "writer.h"

namespace mrxt::frontends::detail {

// Lays out the Markdown `text`, whose first line is line lineOffset + 1 of
// the input. `pageBreaks` are the rising numbers (of the input) of the lines
// that held only a form feed, blank in `text`: the page breaks before the
// first block below each, and those after the last block end the document.
void renderMarkdown(std::string_view text, int lineOffset, Writer& writer, Characters& characters,
                    const Source& source, std::vector<Message>& messages, const std::vector<int>& tabs,
                    const std::vector<int>& pageBreaks);

void renderText(std::string_view text, Writer& writer, Characters& characters, const Source& source,
                std::vector<Message>& messages, const std::vector<int>& tabs);

}  // namespace mrxt::frontends::detail
