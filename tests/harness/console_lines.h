// Lines of the engine's console as an ioquake3-based client prints them, for the tables of the
// game-following.
#pragma once

namespace q3al::test::lines {

inline constexpr const char* UI = "Loading vm file vm/ui.qvm...";
inline constexpr const char* CGAME = "Loading vm file vm/cgame.qvm...";
inline constexpr const char* LOADED = "Com_TouchMemory: 0 msec";
inline constexpr const char* MOD = "\"fs_game\" is:\"arena^7\" default:\"^7\"";
inline constexpr const char* OTHER_MOD = "\"fs_game\" is:\"baseq3^7\" default:\"^7\"";
inline constexpr const char* COLD_WAR = "\"arena0\" is:\"Cold War^7\", the default";
inline constexpr const char* BUNKER = "\"arena0\" is:\"The Bunker^7\", the default";
inline constexpr const char* NO_ARENA = "\"arena0\" is:\"Arena Number 1^7\", the default";

}  // namespace q3al::test::lines
