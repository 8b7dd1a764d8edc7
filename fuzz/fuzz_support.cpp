/*
 * Switches diagnostics off for the fuzz targets.
 */
#include "fuzz_support.h"

#include "support/diagnostics.h"

namespace q3al::fuzz {

void silence() {
    // A static initializer runs on the first call only.
    static const bool silenced = [] {
        silence_diagnostics();
        return true;
    }();
    (void)silenced;
}

}  // namespace q3al::fuzz
