// The whole run context: every floor's records of one run, handed to the
// token handlers and the driver. The floors below see only their part of it
// (core/run_context.h).
#pragma once

#include "output/output_stream.h"
#include "tokens/unknown_tokens.h"

namespace mrxt {

struct RunContext : OutputRun {
    ExceptionListState exceptions;
};

}  // namespace mrxt
