// The one rule that ties a deferred decision to its moment. A timer, a question and a list read
// for a map each carry a stamp: what they are about and the situation they were made in. When the
// parts they are about have moved on, they count no more, whatever else has happened.
#pragma once

#include "core/steps.h"

namespace q3al {

// The moment now, as far as `about` goes.
stamp stamp_of(const launcher_state& state, const ties& about);

// Whether a decision made at `moment` still counts now.
bool still_counts(const launcher_state& state, const stamp& moment);

// What a timer is about, by what it is for.
ties ties_of(const timer_purpose& purpose);

// What a question of `kind` is about: the arena and the server status are about the map they were
// asked on; the mod and the volume are the same whoever asked and whenever.
ties ties_of(question_kind kind);

}  // namespace q3al
