// The game on two pipes: its standard input written by the launcher, its standard output and
// error read by the launcher. Created without a console window, inheriting only those handles.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>
#include <utility>

#include "launcher/command_queue.h"
#include "launcher/game_channel.h"
#include "launcher/platform.h"
#include "launcher/windows_command_line.h"
#include "state/diagnostics.h"
#include "state/launcher_state.h"
#include "state/windows_text.h"

namespace q3al {

namespace {

[[noreturn]] void throw_last_error(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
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

class windows_game final : public game_child, public std::enable_shared_from_this<windows_game> {
public:
    windows_game(HANDLE process, HANDLE input, HANDLE output) : process_(process), input_(input), output_(output) {}

    // The last owner is gone, so neither the reader nor the writer uses the handles any more
    // (while they run they hold the game themselves).
    ~windows_game() override {
        if (reader_.joinable()) reader_.detach();
        if (writer_thread_.joinable()) writer_thread_.detach();
        ::CloseHandle(input_);
        ::CloseHandle(output_);
        ::CloseHandle(process_);
    }

    void start_threads(const console_echo& echo, line_handler handler) {
        reader_ = std::thread([self = shared_from_this(), echo, handler = std::move(handler)] {
            self->monitor_game(echo, handler);
            self->reader_end_.mark();
        });
        writer_thread_ = std::thread([self = shared_from_this()] {
            self->writer_.run([&self](const queued_text& text) { self->write_whole(text.text); });
            self->writer_end_.mark();
        });
    }

    void write_command(std::string_view cmd) override { writer_.send(cmd); }

    bool has_exited() override { return ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    // Looks every 0.1 s whether the game has ended or the launcher has been asked to end.
    bool wait_for_exit_or_interrupt() override {
        while (::WaitForSingleObject(process_, 100) != WAIT_OBJECT_0) {
            if (the_state().ending.requested()) return true;
        }
        return false;
    }

    bool terminate() override { return ::TerminateProcess(process_, 1) != 0; }

    void kill() override { ::TerminateProcess(process_, 1); }

    bool wait_for_exit(double seconds) override {
        return ::WaitForSingleObject(process_, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0;
    }

    int master_fd() const override { return -1; }

    void stop_commands() override {
        writer_.close();
        // A write the game does not read ends now instead of with the pipe.
        ::CancelIoEx(input_, nullptr);
    }

    bool finish_reading(double seconds) override {
        const bool reader_ended = reader_end_.wait_for(seconds);
        join_or_detach(reader_, reader_ended);
        // The writer ends once the commands have stopped, unless it is still in a write.
        join_or_detach(writer_thread_, writer_end_.wait_for(WRITER_WAIT_SECONDS));
        return reader_ended;
    }

private:
    // The console reader for the pipe. Output read after shutdown has begun is not handled any
    // more.
    void monitor_game(const console_echo& echo, const line_handler& handler) {
        // No prompt is drawn on a pipe, so none is removed.
        console_reader reader(nullptr, echo, handler, shared_from_this());
        char buffer[1024];
        while (!the_state().stop_flag) {
            DWORD n = 0;
            if (!::ReadFile(output_, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
            if (the_state().stop_flag) break;
            reader.take(std::string_view(buffer, n));
        }
    }

    // The writer thread's write of one text and its CR LF: blocking, as long as the game takes
    // to read it; the writer is the only thread that ever waits on the game's input.
    void write_whole(std::string_view cmd) {
        std::string text(cmd);
        text += "\r\n";
        DWORD written = 0;
        if (!::WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            throw_last_error("write");
        }
        ::FlushFileBuffers(input_);
    }

    const HANDLE process_;
    const HANDLE input_;
    const HANDLE output_;
    command_writer writer_;
    std::thread reader_;
    end_notice reader_end_;
    std::thread writer_thread_;
    end_notice writer_end_;
};

}  // namespace

std::shared_ptr<game_child> start_game(const std::string& executable,
                                       const std::vector<std::string>& game_args,
                                       const std::vector<std::string>& launcher_argv, line_handler handler) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_guard child_input, input, output, child_output;
    if (!::CreatePipe(child_input.out(), input.out(), &inheritable, 0)) throw_last_error("CreatePipe");
    if (!::CreatePipe(output.out(), child_output.out(), &inheritable, 0)) throw_last_error("CreatePipe");
    // The launcher's own ends stay here.
    ::SetHandleInformation(input.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output.get(), HANDLE_FLAG_INHERIT, 0);

    // Only the child's two pipe ends are inherited, named in an explicit list.
    HANDLE inherited[] = {child_input.get(), child_output.get()};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) throw_last_error("attributes");
    ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_input.get();
    startup.StartupInfo.hStdOutput = child_output.get();
    startup.StartupInfo.hStdError = child_output.get();
    startup.lpAttributeList = attributes;

    std::wstring command_line = widen(join_windows_command_line(game_command_line(executable, game_args)));
    PROCESS_INFORMATION process{};
    const BOOL created = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                          &startup.StartupInfo, &process);
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!created) throw std::system_error(static_cast<int>(error), std::system_category(), executable);
    ::CloseHandle(process.hThread);

    auto game = std::make_shared<windows_game>(process.hProcess, input.release(), output.release());
    game->start_threads(echo_requested(launcher_argv, SWITCHES_IGNORE_CASE), std::move(handler));
    return game;
}

}  // namespace q3al
