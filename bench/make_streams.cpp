// Writes generated intermediate streams to files for bench/compare:
//   mrxt_streams KIND SIZE FILE           one stream
//   mrxt_streams --batch DIR COUNT SIZE   COUNT files of about SIZE bytes
#include <cstdio>
#include <cstdlib>
#include <string>

#include "streams.h"

namespace {

bool writeAll(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int usage() {
    std::fprintf(stderr, "usage: mrxt_streams KIND SIZE FILE | --batch DIR COUNT SIZE\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mrxt::bench;
    if (argc == 5 && std::string(argv[1]) == "--batch") {
        const std::string dir = argv[2];
        const long count = std::strtol(argv[3], nullptr, 10);
        const size_t size = std::strtoul(argv[4], nullptr, 10);
        // Prose, attributes and commands in turn: what a batch of letters holds.
        const StreamKind kinds[] = {StreamKind::prose, StreamKind::attributes, StreamKind::commands};
        std::string streams[3];
        for (int k = 0; k < 3; ++k) streams[k] = makeStream(kinds[k], size);
        for (long i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/doc%05ld.mrx", i);
            if (!writeAll(dir + name, streams[i % 3])) return 74;
        }
        return 0;
    }
    if (argc != 4) return usage();
    StreamKind kind;
    if (!streamKindByName(argv[1], &kind)) return usage();
    return writeAll(argv[3], makeStream(kind, std::strtoul(argv[2], nullptr, 10))) ? 0 : 74;
}
