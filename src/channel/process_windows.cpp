// The game on two pipes: its standard input written by the launcher, its standard output and
// error read by the launcher. Created without a console window, inheriting only those handles.
#include <windows.h>

#include <system_error>
#include <utility>

#include "channel/game_channel.h"
#include "channel/process.h"
#include "channel/windows_command_line.h"
#include "state/end_request.h"
#include "state/windows_text.h"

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
    windows_process(HANDLE process, HANDLE input, HANDLE output)
        : process_(process), input_(input), output_(output) {}

    bool on_terminal() const override { return false; }

    std::size_t read(char* buffer, std::size_t size) override {
        DWORD n = 0;
        if (!::ReadFile(output_.get(), buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
        return n;
    }

    void write(std::string_view bytes) override {
        DWORD written = 0;
        if (!::WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) ||
            written != bytes.size()) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "write");
        }
        ::FlushFileBuffers(input_.get());
    }

    // A write the game does not read ends now instead of with the pipe.
    void cancel_write() override { ::CancelIoEx(input_.get(), nullptr); }

    // Looks every 0.1 s whether the game has ended or the launcher has been asked to end.
    bool wait_for_exit_or_interrupt(end_request& ending) override {
        while (::WaitForSingleObject(process_.get(), 100) != WAIT_OBJECT_0) {
            if (ending.requested()) return true;
        }
        return false;
    }

    bool wait_for_exit(double seconds) override {
        return ::WaitForSingleObject(process_.get(), static_cast<DWORD>(seconds * 1000)) ==
               WAIT_OBJECT_0;
    }

    bool terminate() override { return ::TerminateProcess(process_.get(), 1) != 0; }

    void kill() override { ::TerminateProcess(process_.get(), 1); }

  private:
    const handle_guard process_;
    const handle_guard input_;
    const handle_guard output_;
};

}  // namespace

std::unique_ptr<child_process> spawn_game(const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_guard child_input, input, output, child_output;
    if (!::CreatePipe(child_input.out(), input.out(), &inheritable, 0))
        fail_to_start(::GetLastError());
    if (!::CreatePipe(output.out(), child_output.out(), &inheritable, 0))
        fail_to_start(::GetLastError());
    // The launcher's own ends stay here.
    ::SetHandleInformation(input.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output.get(), HANDLE_FLAG_INHERIT, 0);

    // Only the child's two pipe ends are inherited, named in an explicit list.
    HANDLE inherited[] = {child_input.get(), child_output.get()};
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
    startup.StartupInfo.hStdInput = child_input.get();
    startup.StartupInfo.hStdOutput = child_output.get();
    startup.StartupInfo.hStdError = child_output.get();
    startup.lpAttributeList = attributes;

    std::wstring command_line = widen(join_windows_command_line(args));
    PROCESS_INFORMATION process{};
    const BOOL created = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                          nullptr, &startup.StartupInfo, &process);
    const DWORD error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    if (!created) fail_to_start(error);
    ::CloseHandle(process.hThread);
    return std::make_unique<windows_process>(process.hProcess, input.release(), output.release());
}

}  // namespace q3al
