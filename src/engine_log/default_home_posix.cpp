#include "engine_log/log_start.h"

namespace q3al {

// The game is followed through its log only on Windows; elsewhere the game folder stands for its
// home, as it does for Quake3e.
std::filesystem::path default_home() { return {}; }

}  // namespace q3al
