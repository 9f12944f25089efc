// Placeholder bodies: each operation is filled in by its subsystem.
#include "options/options.h"

#include "entry/run_context.h"

namespace mrxt {

int16_t parseOptions(RunContext&, int, char**) { return 0; }
int copyLimited(char*, const char*, int) { return 0; }

}  // namespace mrxt

namespace mrxt {
const OptionRow kOptionTable[kOptionRows] = {};
}
