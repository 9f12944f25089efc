// The option table and its handlers. An option string is matched by prefix,
// in table order, after its first three characters have been upper-cased.
#include "options/options.h"

#include <cstring>

#include "core/run_context.h"

namespace mrxt {

namespace {

constexpr uint16_t kOptionDefault = 0x0001;

// Copies value into setting, appending defaultName when value names a
// directory (it ends in a backslash or a slash). A value that does not fit,
// with or without the default name, is refused: the setting is emptied, so it
// names no file, and the refusal stays for the rest of the run. A cut path
// would name another file, which the run might convert and then delete.
void setPath(char* setting, bool& refused, const char* value, const char* defaultName) {
    int copied = copyLimited(setting, value, kPathCapacity);
    bool fits = value[copied] == '\0';
    if (fits && copied > 0 && (setting[copied - 1] == '\\' || setting[copied - 1] == '/')) {
        int room = kPathCapacity - 1 - copied;
        int nameLength = static_cast<int>(std::strlen(defaultName));
        if (nameLength <= room) {
            std::memcpy(setting + copied, defaultName, static_cast<size_t>(nameLength) + 1);
        } else {
            fits = false;
        }
    }
    if (!fits) {
        setting[0] = '\0';
        refused = true;
    }
}

void setExceptionListPath(RunCore& rc, char* option) {
    ConversionState& s = rc.state;
    setPath(s.exceptionListPath, s.exceptionListPathRefused, option + 4, "EXCEPT.LST");
}

void setIntermediatePath(RunCore& rc, char* option) {
    ConversionState& s = rc.state;
    setPath(s.intermediatePath, s.intermediatePathRefused, option + 3, "MRX99INT.TMP");
}

void setDefinitionsPath(RunCore& rc, char* option) {
    ConversionState& s = rc.state;
    setPath(s.definitionsPath, s.definitionsPathRefused, option + 3, "MRXDEF.LST");
}

// The version text is only recorded, so cutting it is harmless.
void setVersionText(RunCore& rc, char* option) {
    copyLimited(rc.state.versionText, option + 2, kVersionCapacity);
}

void clearDefaultBit(RunCore& rc, char*) {
    rc.state.optionFlags = static_cast<uint16_t>(rc.state.optionFlags & ~kOptionDefault);
}

void upperCaseStart(char* option) {
    for (int i = 0; i < 3 && option[i] != '\0'; ++i) {
        if (option[i] >= 'a' && option[i] <= 'z') option[i] = static_cast<char>(option[i] - 'a' + 'A');
    }
}

const OptionRow* findOptionRow(const char* option) {
    for (const OptionRow& row : kOptionTable) {
        if (std::strncmp(option, row.name, std::strlen(row.name)) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

// Searched in this order: "/PE=" must come before "/PE", and every name
// matches any string that begins with it.
const OptionRow kOptionTable[kOptionRows] = {
    {"/PE=", 0x0008, setExceptionListPath},
    {"/PE", 0x0008, nullptr},
    {"/PC", 0x0028, nullptr},
    {"/T=", 0x0010, setIntermediatePath},
    {"/B", 0x0001, nullptr},
    {"/N", 0x0080, nullptr},
    {"/I", 0x0002, clearDefaultBit},
    {"/D", 0x0004, nullptr},
    {"/O", 0x0040, nullptr},
    {"/V", 0x0100, setVersionText},
    {"/F=", 0x0200, setDefinitionsPath},
};

int16_t parseOptions(RunCore& rc, int count, char** options) {
    rc.state.optionFlags = kOptionDefault;
    for (int i = 0; i < count; ++i) {
        char* option = options[i];
        if (option == nullptr) continue;
        upperCaseStart(option);
        const OptionRow* row = findOptionRow(option);
        if (row == nullptr) continue;
        rc.state.optionFlags = static_cast<uint16_t>(rc.state.optionFlags | row->mask);
        if (row->handler != nullptr) row->handler(rc, option);
    }
    return 0;
}

int copyLimited(char* destination, const char* source, int limit) {
    if (limit <= 0) return 0;
    int copied = 0;
    while (copied < limit - 1 && source[copied] != '\0') {
        destination[copied] = source[copied];
        ++copied;
    }
    destination[copied] = '\0';
    return copied;
}

}  // namespace mrxt
