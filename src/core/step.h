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

// As step(), but a step that throws leaves `state` as it was before the event (and the exception
// goes on to the caller). `before` is the caller's copy of the state as it stood, kept from step
// to step: copied over, it reuses the room of the last copy, so that keeping it costs copying bytes
// rather than allocating.
using step_function = std::vector<action> (*)(launcher_state& state, const event& e,
                                              steady_time now);
std::vector<action> step_or_keep(launcher_state& state, launcher_state& before, const event& e,
                                 steady_time now, step_function decide = step);

}  // namespace q3al
