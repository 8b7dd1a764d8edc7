// Following an engine that reads nothing from its console (ioquake3 and Quake3e on Windows): the
// launcher's questions are answered from what the engine's log, its config and its server told,
// in the form the engine's own console would answer them, so that the game-following decides the
// same way on every system. The keys run a config file the launcher writes at start, and the
// launcher's messages reach the player through files those keys run.
//
// The rules of state.log, as part of the step: the engine's classified lines, the log device's
// news and the launcher's questions go in; the answers found come out, for the step to take as
// the console's, with the files to write, the config to read and the servers to ask as actions. A
// question waits for better news on a timer of the step, stamped with its moment like every other.
#pragma once

#include <vector>

#include "core/engine_events.h"
#include "core/steps.h"

namespace q3al {

// How long the answer to "fs_game" waits, after a file-system restart that named no folder, for
// the map's server to name the mod; the launcher takes an answer for 4 s.
inline constexpr double MOD_PATIENCE = 3.0;
// How long the first answer to the music volume waits for the start config's line.
inline constexpr double START_VOLUME_PATIENCE = 2.0;
// The most server questions that wait for their reply at once.
inline constexpr unsigned MAX_SERVER_QUESTIONS = 4;
// How often the log device looks at the log besides the system's notices: often while the step
// waits for something the log is to tell (a held question; under the arena mod, a key's line or a
// map's load at any moment), once a second otherwise, in case a notice comes late.
inline constexpr double LOG_LOOK_CLOSE = 0.04;
inline constexpr double LOG_LOOK_IDLE = 1.0;

// What `e`, a line of the log or the log device's news, tells; the answers it gives the
// launcher's questions, in order. Nothing where no log is followed.
std::vector<engine::answer> follow_log(step_context& step, const engine_event& e);

// The launcher's question of `kind`, which the engine cannot read: the answer found at once, if
// any; otherwise the config is read or the server asked, or the question waits for better news.
std::vector<engine::answer> put_to_log(step_context& step, question_kind kind);

// A question's patience ran out (timer_kind::mod_patience, start_volume_patience): the answer it
// gets now, if any.
std::vector<engine::answer> on_log_patience(step_context& step, const timer_purpose& purpose);

// As a step ends, what the log device is to do for the state the step leaves: the files of the
// keys whose message the step changed are written into the mod's folder, so that the next press
// shows its own outcome, and the device is told how often to look at the log when that changed.
// Nothing where no log is followed.
void finish_log_step(step_context& step);

// The paths of the launcher's files and of the game's config, in the mod folder used now.
std::string message_path(const log_following& log);
std::string config_path(const log_following& log);

}  // namespace q3al
