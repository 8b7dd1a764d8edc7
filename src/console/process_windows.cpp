// The game on Windows. The engines players run there, ioquake3 and Quake3e, read nothing from their
// standard input; ioquake3 prints its console only to a standard error that its C runtime buffers
// 4 KB at a time, Quake3e only into its own window. So the console is followed elsewhere, as the
// shell chose (follow_elsewhere: through the engine's log, whose lines go to the step, which asks
// the log's device for what it needs instead of typing). The standard streams are the null device:
// an engine that prints there, or reads there, does no harm and waits on nothing. Created without a
// console window, inheriting only that handle.
#include <windows.h>

#include <stdexcept>
#include <system_error>
#include <utility>

#include "console/console_item.h"
#include "console/end_request.h"
#include "console/game_channel.h"
#include "console/process.h"
#include "console/windows_command_line.h"
#include "support/diagnostics.h"
#include "support/windows_text.h"

namespace q3al {

namespace {

[[noreturn]] void fail_to_start(DWORD error) {
    throw game_start_error(std::system_category().message(static_cast<int>(error)));
}

// Closes a handle when it goes out of scope, unless released.
class handle_guard {
  public:
    explicit handle_guard(HANDLE handle = nullptr) : handle_(handle) {}
    ~handle_guard() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    HANDLE release() { return std::exchange(handle_, nullptr); }

  private:
    HANDLE handle_;
};

class windows_process final : public child_process {
  public:
    windows_process(HANDLE process, const followed_start& start)
        : process_(process), console_(start.follow([this] { return wait_for_exit(0); })) {}

    bool on_terminal() const override { return false; }

    // The console is the followed lines and the device's news, never bytes.
    std::size_t read(char*, std::size_t) override { return 0; }
    bool hands_items() const override { return true; }
    bool read_item(console_item& item) override { return console_->next(item); }
    void hand_back_to(std::function<void(const engine_event&)> news) override {
        console_->hand_back_to(std::move(news));
    }

    // The engine reads nothing typed, and the step sends a game followed through its log nothing:
    // what comes is dropped. A game that has ended takes no text, as its console would not.
    void write(std::string_view) override {
        if (wait_for_exit(0)) throw std::system_error(std::make_error_code(std::errc::broken_pipe));
    }

    // Nothing is written to the game: nothing waits on it.
    void cancel_write() override {}

    // The engine reads no typed commands: its keys run the files the step writes their messages
    // to.
    bool shows_key_messages() const override { return true; }
    void look_at_log(double every) override { console_->look_every(every); }

    // The engines on Windows read nothing from their standard input: "quit" cannot be typed.
    bool reads_typed_commands() const override { return false; }

    // What the close button of the game's window does: the engine then quits as by its "quit"
    // (ioquake3's SDL window turns the message into that command), saving its settings. Only the
    // windows that have a close button are asked; helper windows without one are left alone.
    void close_windows() override {
        const DWORD game = ::GetProcessId(process_.get());
        ::EnumWindows(
            [](HWND window, LPARAM game_id) -> BOOL {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == static_cast<DWORD>(game_id) &&
                    (::GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) != 0) {
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                }
                return TRUE;
            },
            static_cast<LPARAM>(game));
    }

    // Sleeps until the game has ended or the launcher has been asked to end: the system's wait
    // on the game's handle tells the request of its end, as SIGCHLD does on POSIX.
    bool wait_for_exit_or_interrupt(end_request& ending) override {
        HANDLE watch = nullptr;
        const bool told = ::RegisterWaitForSingleObject(
                              &watch, process_.get(),
                              [](PVOID requests, BOOLEAN) {
                                  static_cast<end_request*>(requests)->child_changed();
                              },
                              &ending, INFINITE, WT_EXECUTEONLYONCE) != 0;
        if (!told) {
            // Without the system's wait, a look every 0.1 s.
            while (::WaitForSingleObject(process_.get(), 100) != WAIT_OBJECT_0) {
                if (ending.requested()) return true;
            }
            return false;
        }
        const bool requested = ending.wait([this] { return wait_for_exit(0); });
        // Waits for a callback under way: `ending` is not touched once this returns.
        ::UnregisterWaitEx(watch, INVALID_HANDLE_VALUE);
        return requested;
    }

    // A game seen ended has its log read to its end at once: the reader waits for no look.
    bool wait_for_exit(double seconds) override {
        const bool ended = ::WaitForSingleObject(
                               process_.get(), static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
        if (ended) console_->game_ended();
        return ended;
    }

    bool terminate() override { return ::TerminateProcess(process_.get(), 1) != 0; }

    void kill() override { ::TerminateProcess(process_.get(), 1); }

  private:
    const handle_guard process_;
    const std::unique_ptr<item_console> console_;
};

}  // namespace

std::unique_ptr<child_process> spawn_game(const std::vector<std::string>& game_line,
                                          const follow_elsewhere& elsewhere, line_output& output) {
    if (!elsewhere) throw std::invalid_argument("a game on Windows needs its console followed");
    const followed_start start = elsewhere(game_line, output);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_guard null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                           OPEN_EXISTING, 0, nullptr));
    if (null_device.get() == INVALID_HANDLE_VALUE) fail_to_start(::GetLastError());

    // Only the null device is inherited, named in an explicit list.
    HANDLE inherited[] = {null_device.get()};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        fail_to_start(::GetLastError());
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_device.get();
    startup.StartupInfo.hStdOutput = null_device.get();
    startup.StartupInfo.hStdError = null_device.get();
    startup.lpAttributeList = attributes;

    std::wstring command_line = widen(join_windows_command_line(start.args));
    PROCESS_INFORMATION process{};
    const BOOL created = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                          nullptr, &startup.StartupInfo, &process);
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!created) fail_to_start(error);
    ::CloseHandle(process.hThread);
    return std::make_unique<windows_process>(process.hProcess, start);
}

}  // namespace q3al
