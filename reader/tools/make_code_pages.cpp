// Writes the code page tables of the reader: for each PC code page, the UTF-8
// of every byte, as ICU's converter decodes it. Run at build time, so the
// reader and the command need no ICU data when they run.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool writeTable(std::FILE* out, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "ibm-%d", number);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "make_code_pages: %s: %s\n", name, u_errorName(status));
        return false;
    }
    std::fprintf(out, "const char* const kCodePage%d[256] = {\n", number);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        UChar units[8];
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        int32_t count = ucnv_toUChars(converter, units, 8, &in, 1, &status);
        char utf8[16];
        int32_t length = 0;
        if (U_SUCCESS(status)) u_strToUTF8(utf8, sizeof utf8, &length, units, count, &status);
        if (U_FAILURE(status) || length == 0) {
            std::fprintf(stderr, "make_code_pages: %s: byte %d: %s\n", name, b, u_errorName(status));
            ucnv_close(converter);
            return false;
        }
        std::fputs("    \"", out);
        for (int32_t i = 0; i < length; ++i) std::fprintf(out, "\\x%02x", static_cast<unsigned char>(utf8[i]));
        std::fputs("\",\n", out);
    }
    std::fputs("};\n\n", out);
    ucnv_close(converter);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_code_pages OUTPUT NUMBER...\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Made by make_code_pages from ICU's converters; do not edit.\n"
               "namespace mrxt::reader::tables {\n\n", out);
    for (int i = 2; i < argc; ++i) {
        if (!writeTable(out, std::atoi(argv[i]))) return 1;
    }
    std::fputs("}  // namespace mrxt::reader::tables\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
