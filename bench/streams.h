// Deterministic intermediate streams of every kind a host may send, for the
// benchmarks and the golden test: the same kind and size give the same bytes.
#pragma once

#include <cstddef>
#include <string>

namespace mrxt::bench {

enum class StreamKind {
    prose,           // words, sentences and paragraph ends
    attributes,      // prose with frequent attributes and line breaks
    commands,        // every row of the token table, with its fields
    unknownTokens,   // tens of thousands of commands the filter does not know
    openCentring,    // centring and right alignment never closed
    openPageHeader,  // page header and footer text without its end
    deepNesting,     // commands nested deep inside each other's fields
    noSpaces,        // letters without a single space
};

struct StreamKindInfo {
    StreamKind kind;
    const char* name;
};

constexpr StreamKindInfo kStreamKinds[] = {
    {StreamKind::prose, "prose"},
    {StreamKind::attributes, "attributes"},
    {StreamKind::commands, "commands"},
    {StreamKind::unknownTokens, "unknown_tokens"},
    {StreamKind::openCentring, "open_centring"},
    {StreamKind::openPageHeader, "open_page_header"},
    {StreamKind::deepNesting, "deep_nesting"},
    {StreamKind::noSpaces, "no_spaces"},
};

// A stream of the kind, at least `size` bytes long and ending where a unit of
// the kind ends (so no command is cut off), a unit's length at most beyond.
std::string makeStream(StreamKind kind, size_t size);

// The kind named as in kStreamKinds; false when there is none.
bool streamKindByName(const std::string& name, StreamKind* kind);

}  // namespace mrxt::bench
