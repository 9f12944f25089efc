// Whole runs of the entry point over generated streams of every kind.
#pragma once

#include <memory>

namespace mrxt::bench {

struct WholeRuns;  // the inputs of the registered runs, in their directories

// Registers one whole-run benchmark for each stream kind and size. The result
// must outlive the benchmarks; its end removes their inputs.
std::shared_ptr<WholeRuns> registerWholeRuns();

// The name of the whole-run benchmark of the kind with a 1 MB input.
const char* megabyteRunPrefix();

}  // namespace mrxt::bench
