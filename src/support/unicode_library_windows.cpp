#include "support/unicode_calls.h"

namespace q3al {

// A Windows build with ICU's headers links ICU into the program, which stays one file.
const unicode_calls* unicode_library() { return q3al_unicode_calls(); }

}  // namespace q3al
