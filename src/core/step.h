// The launcher's decisions in one place: an event and the time it happened in, the state changed
// and the actions to carry out out.
#pragma once

#include <vector>

#include "core/steps.h"

namespace q3al {

// The actions a step has added, in order, with every timer stamped with the moment the step leaves
// (what it is about, and the situation as it stands now): a timer that falls due once that has
// moved on does nothing. Every step ends here, and so does a single decision run as a step of its
// own.
std::vector<action> take_stamped(action_list& out, const launcher_state& state);

// Decides what `e` means for the launcher. Once the launcher shuts down, nothing more is decided.
std::vector<action> step(launcher_state& state, const event& e, steady_time now);

// Decisions do not throw: a broken rule is a fault for the tests to find, and no step copies the
// state to undo what it did. A test may hand the shell its own step in place of step().
using step_function = std::vector<action> (*)(launcher_state& state, const event& e,
                                              steady_time now);

}  // namespace q3al
