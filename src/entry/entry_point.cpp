// Placeholder: the exported entry point and runEntry.
#include "entry/entry_point.h"

#include "entry/run_context.h"
#include "mrxt/mrxt.h"

namespace mrxt {

StatusCode runEntry(const char*, const char*, const char*, const char*, const RunSettings&, RunReport*) {
    return 0;
}

}  // namespace mrxt

extern "C" int16_t MRXT(const char* intermediatePath, const char* documentPath, const char* versionText,
                        const char* extraOption, MrxtProgressCallback progressCallback) {
    (void)progressCallback;
    mrxt::RunSettings settings;
    return mrxt::runEntry(intermediatePath, documentPath, versionText, extraOption, settings, nullptr);
}
