// The launcher's decisions in one place: an event and the time it happened in, the state changed
// and the actions to carry out out.
#pragma once

#include <vector>

#include "state/steps.h"

namespace q3al {

// Decides what `e` means for the launcher. Once the launcher shuts down, nothing more is decided.
std::vector<action> step(launcher_state& state, const event& e, steady_time now);

}  // namespace q3al
