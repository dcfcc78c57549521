// Runs a whole job on the simulated programmer, the way a production programmer does:
// load the module and hand it the host interface, initialise, power up, check the IDs,
// the chosen operations in production order with the image fed in windows, each
// socket read back in turn through the single-socket port, power down; then collect
// per socket the results, failures, bad blocks, chip statistics and device contents.
#pragma once

#include "sim/programmer/Job.h"

namespace sim::programmer {

// The whole job; module error reports end up in JobResult::errors, never as a throw.
JobResult RunJob(const JobSpec& jobSpec);

}  // namespace sim::programmer
