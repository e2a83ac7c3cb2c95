// The "reflevel" benchmark workload, run by `throttle --headless --bench reflevel`.
#pragma once

#include "app/runner.h"

namespace throttle {

// Builds the workload's level on the running engine (physics installed), for tests that
// play it frame by frame.
void BuildReflevel();

// Builds the level in code, runs it and prints the build time, the car's final state, the
// trigger entries and last "reflevel: <fps> fps". Returns the exit code.
int RunReflevel(const RunOptions& options);

}  // namespace throttle
