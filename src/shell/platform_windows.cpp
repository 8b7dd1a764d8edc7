#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "console/end_request.h"
#include "shell/followed_log.h"
#include "shell/platform.h"
#include "support/windows_text.h"

namespace q3al {

const char* const DEFAULT_GAME_EXE = DEFAULT_WIN_GAME_EXE;
const bool SWITCHES_IGNORE_CASE = true;

namespace {

// Where the console control handler, a plain function, passes the requests on to.
std::atomic<end_request*> watched_requests{nullptr};

// Windows runs a console control handler on a thread of its own, so it may act at once.
BOOL WINAPI note_end_request(DWORD kind) {
    switch (kind) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (end_request* requests = watched_requests.load()) requests->request();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// A windowed program: whatever its output is connected to, no player reads it there.
bool output_is_terminal() { return false; }

// No man here: the zip carries its README.txt beside the program.
std::string manual_reference() { return "README.txt, beside q3a-launcher.exe in its zip"; }

std::filesystem::path start_log_path() {
    wchar_t folder[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::filesystem::path(std::wstring(folder, length)) / L"q3a-launcher" / L"last-start.log";
}

// Windows starts any regular file it can load as a program; there is no executable mode to miss.
game_file game_file_state(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return game_file::missing;
    }
    return game_file::ready;
}

// A windowed program has no terminal to share with the game.
bool typed_lines_reach_game() { return false; }

// ioquake3 and Quake3e read nothing from their standard input here: the game is followed through
// the console log the engine is told to write.
follow_elsewhere console_elsewhere() { return follow_log; }

// A windowed program's standard streams are not the game's console, and it has no terminal of
// its own to detach from.
void open_closed_standard_streams() {}

void detach_unless_terminal() {}

// The game channel looks at the game's process handle itself, so only the requests are watched.
struct end_request_watch::watcher {
    explicit watcher(end_request& ending) {
        watched_requests = &ending;
        ::SetConsoleCtrlHandler(note_end_request, TRUE);
    }
    ~watcher() {
        ::SetConsoleCtrlHandler(note_end_request, FALSE);
        watched_requests = nullptr;
    }
};

end_request_watch::end_request_watch(end_request& ending) : watcher_(std::make_unique<watcher>(ending)) {}
end_request_watch::~end_request_watch() = default;

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void ignore_broken_pipes() {}

// Windows has no job control.
void keep_running_in_the_background() {}

}  // namespace q3al
