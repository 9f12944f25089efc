// Files for the fuzz targets.
#pragma once

#include <cstdio>
#include <string>

namespace mrxt::fuzz {

// The whole file at path; empty when it cannot be opened.
inline std::string readAll(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

}  // namespace mrxt::fuzz
