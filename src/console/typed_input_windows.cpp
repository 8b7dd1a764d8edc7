#include "console/process.h"

namespace q3al {

// The launcher is a windowed program there: it has no terminal to share with the game.
std::unique_ptr<typed_input> open_typed_input() { return nullptr; }

}  // namespace q3al
