#include "state/diagnostics.h"

#include <cstdio>
#include <mutex>

#include "state/launcher_state.h"

namespace q3al {

void print_line(std::string_view text) {
    launcher_state& state = the_state();
    std::lock_guard hold(state.diagnostics_mutex);
    std::fwrite(text.data(), 1, text.size(), state.diagnostics);
    std::fputc('\n', state.diagnostics);
    std::fflush(state.diagnostics);
}

void silence_diagnostics() {
    launcher_state& state = the_state();
    std::FILE* null_out = std::fopen("/dev/null", "w");
    if (null_out == nullptr) return;
    std::lock_guard hold(state.diagnostics_mutex);
    state.diagnostics = null_out;
}

}  // namespace q3al
