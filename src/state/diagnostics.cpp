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
    if (state.start_log) {
        *state.start_log << text << '\n';
        state.start_log->flush();
    }
}

void begin_start_log(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto log = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*log) return;
    launcher_state& state = the_state();
    std::lock_guard hold(state.diagnostics_mutex);
    state.start_log = std::move(log);
}

void end_start_log() {
    launcher_state& state = the_state();
    std::lock_guard hold(state.diagnostics_mutex);
    state.start_log.reset();
}

void silence_diagnostics() {
    launcher_state& state = the_state();
    std::FILE* null_out = std::fopen("/dev/null", "w");
    if (null_out == nullptr) return;
    std::lock_guard hold(state.diagnostics_mutex);
    state.diagnostics = null_out;
}

}  // namespace q3al
