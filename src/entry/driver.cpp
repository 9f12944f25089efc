// Placeholder bodies: each operation is filled in by its subsystem.
#include "entry/driver.h"

#include "entry/run_context.h"

namespace mrxt {

StatusCode runConversion(RunContext&, int, char**) { return 0; }

}  // namespace mrxt
