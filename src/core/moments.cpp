#include "core/moments.h"

#include "core/questions.h"

namespace q3al {

namespace {

// The parts of the situation now that `about` looks at; the others stay 0, as they are in a stamp.
situation seen(const launcher_state& state, const ties& about) {
    situation now;
    if (about.activation) now.activation = state.activation;
    if (about.map_load) now.map_load = state.map_serial;
    if (about.track) now.track = state.decision;
    if (const auto* held = std::get_if<phase::held>(&state.music);
        about.hold && held && held->until == hold_reason::volume)
        now.hold = held->wait;
    if (about.question) {
        const std::optional<question>& current = current_question(state, *about.question);
        if (current) now.question = current->serial;
    }
    if (about.log_wait && state.log) {
        const std::optional<std::uint64_t>& held =
            *about.log_wait == question_kind::mod ? state.log->mod_held : state.log->volume_held;
        now.log_wait = held.value_or(0);
    }
    return now;
}

}  // namespace

stamp stamp_of(const launcher_state& state, const ties& about) {
    return {about, seen(state, about)};
}

bool still_counts(const launcher_state& state, const stamp& moment) {
    return moment.made_in && *moment.made_in == seen(state, moment.about);
}

// The first track of an activation must not start on the map that loaded since, nor the title of
// a track be announced after the track was replaced or stopped. A question's timers are about the
// question, which a newer one, an answer or a change of mod or map ends; the state echo and a
// refusal are answers to the player whatever happened since.
ties ties_of(const timer_purpose& purpose) {
    switch (purpose.kind) {
        case timer_kind::first_track: return {.activation = true, .map_load = true, .track = true};
        case timer_kind::announce: return {.track = true};
        case timer_kind::stop_music: return {.activation = true, .map_load = true};
        case timer_kind::volume_patience: return {.activation = true, .hold = true};
        case timer_kind::bind_keys: return {.activation = true};
        case timer_kind::ask:
        case timer_kind::answer_deadline: return {.question = purpose.question};
        case timer_kind::mod_patience: return {.log_wait = question_kind::mod};
        case timer_kind::start_volume_patience: return {.log_wait = question_kind::volume};
        case timer_kind::state_echo:
        case timer_kind::refusal: break;
    }
    return {};
}

ties ties_of(question_kind kind) {
    return {.map_load = kind == question_kind::arena || kind == question_kind::status};
}

}  // namespace q3al
