// Fuzz target over the stream notation and the checker. Every input is taken
// as a stream and as a notation: the stream's notation must encode back to
// the stream, a notation that encodes must give a stream whose notation
// encodes back to it, every place the map gives must lie in the notation,
// and the checker must get through both, keeping its bound on findings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mrxt/notation.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

namespace nt = mrxt::notation;

void roundTrip(std::string_view stream) {
    std::string back;
    nt::EncodeError error;
    if (!nt::encode(nt::decode(stream), back, &error)) fail("a decoded stream does not encode");
    if (back != stream) fail("decoding then encoding changed the stream");
}

void checked(const nt::CheckResult& r) {
    if (r.findings.size() > nt::kMaxFindings) fail("more findings kept than the bound");
    if (r.findings.size() > r.errors + r.warnings) fail("findings kept that were not counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    roundTrip(input);
    checked(nt::check(input));

    std::string stream;
    nt::SourceMap map;
    nt::EncodeError error;
    if (!nt::encode(input, stream, &error, &map)) {
        if (error.place.line == 0 || error.place.column == 0) fail("an encoding error without its place");
        return 0;
    }
    if (map.origin.size() != stream.size()) fail("the map does not cover the stream");
    for (uint32_t at : map.origin) {
        if (at > input.size()) fail("the map points past the notation");
    }
    roundTrip(stream);
    const nt::CheckResult r = nt::check(stream, &map);
    checked(r);
    for (const nt::Finding& f : r.findings) {
        if (f.offset > stream.size()) fail("a finding past the stream");
        if (f.place.line == 0) fail("a finding of a notation without its line");
    }
    return 0;
}
