// A small stand-in for the game engine, run as ./qgame.so in a temporary game folder. It keeps
// the engine's console contract: it answers settings, runs "echo" and "bind", lists the server
// status, prints "Loading vm file vm/ui.qvm..." and "Com_TouchMemory:" like the engine, and draws
// its console on the terminal with a prompt and erase sequences.
//
// It is driven by "sim-control.txt" in its working folder: one command a line, read from the
// start and followed as the test appends to it (see run_control_line for the commands). It writes
// its arguments to "sim-args.txt" and every line it receives, as received, to "sim-received.txt".
//
// A map named on the command line ("+map NAME", "+devmap NAME", "+connect HOST") loads right
// after the menus and before the console is read, as the engine does: the launcher's first
// question is answered only once the map is ready. Its arena is the setting "arena0" ("+set").
//
// Three console kinds: "classic" (prompt "]", one erase sequence, typed commands echoed as
// "]cmd"), "ioq3" (prompt "tty]", four erase sequences, plain text typed in a map is chat, and a
// leading "\" or "/" runs a command) and "quake3e" (the "]" prompt, but the interface and the game
// code load as native libraries, "Loading dll file ui." and three lines more instead of "Loading
// vm file vm/ui.qvm..."; a line printed in pieces, as a setting's answer and each line of the
// server status are, has the prompt drawn and erased between the pieces: "mapname", padding,
// "]\b \b", "oa_dm1"; and the console echoes each character as it reads it, so a line printed
// while a command is being read erases that too: "]f\b \b\b \btrying to load ..."), chosen with
// "mode ioq3" or "mode quake3e".
//
// Lines at the top of the control file that set the console up ("mode", "pace", "unset") are
// followed before the prompt is drawn and the console read, so they hold from the first byte.
//
// What a real engine does beyond the everyday, each on a control command (see run_control_line):
// a setting that no map has set ("unset", "map-no-arena") is an unknown command, answered
// `Unknown command "arena0"`, or on the ioquake3 console in a map, where the server answers it a
// frame after the typed line, `Unknown command arena0`; a demo playing ("demo") has no server, so
// "serverstatus" answers "Not connected to a server."; a game at 1000/N frames a second reads its
// console one byte a frame ("pace N"); its terminal console reads each byte as a signed char, so a
// byte of 0x80 or more is taken for a control key: the byte after it is read too and all input
// still queued is flushed, and its edit line holds 255 characters (printable ones beyond are
// dropped until the line end), as ioquake3's and Quake3e's do; another player's chat ("chat NAME
// TEXT") prints as the engine prints chat, "NAME^7: ^2TEXT", whatever the text looks like.
//
// Built for Windows it is run as ./qgame.dll and behaves as ioquake3 does there: it reads nothing
// from its standard input. With "+set logfile 2" it writes its console into qconsole.log in the
// mod's folder under its home ("fs_homepath", else %APPDATA%\Quake3); it writes q3config.cfg there
// with "seta s_musicvolume" at start and whenever that changes ("set s_musicvolume V"); it runs a
// "+exec" file from the mod folder at start; and it answers "getstatus" on UDP (net_port, else
// 27960, or the next free port), with "arena0" unless "hide-arena" was given, and "getinfo" with
// the mod as "game". In the mode "quake3e" it behaves as Quake3e's Windows build: its home is the
// game folder unless "fs_homepath" is given, it writes q3config.cfg only at a file-system restart
// (a mod chosen in its menu, every map load) and at its end, never lists its search path, and
// loads its interface again at every map load. Its log has no prompt to erase: the prompt is drawn
// only in the engine's own console window.
#if defined(_WIN32)
// Winsock's headers before windows.h, which would bring in the old ones.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>
// clang-format on
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex output_mutex;
std::mutex state_mutex;
std::atomic<bool> ioq3{false};
std::atomic<bool> quake3e{false};
bool in_map = false;
bool demo_playing = false;                 // a recorded demo plays: no server runs
std::map<std::string, std::string> cvars;  // lower-case name -> value
std::set<std::string> unset_cvars;         // lower-case names that no longer name a setting
// The mod setting's name as the command line first set it: the original engine sets the command
// line's settings before its own, and keeps the name it was given ("+set FS_GAME arena").
std::string mod_setting_name = "fs_game";
std::map<std::string, std::string> binds;
std::vector<std::string> received;  // every line received, for "await"
std::atomic<bool> deaf{false};       // stops reading the console input, as a game that hangs
std::atomic<int> pace_ms{0};         // reads the console input one byte every so many milliseconds
// A game busy loading after its interface has loaded ("ui-busy SECONDS") reads nothing meanwhile.
std::atomic<double> busy_after_interface{0.0};
std::atomic<std::chrono::steady_clock::rep> busy_until{0};

bool busy() {
    return std::chrono::steady_clock::now().time_since_epoch().count() < busy_until.load();
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void record(const char* file, const std::string& line) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << line << '\n';
}

void write_raw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
#if defined(_WIN32)
        const int n = ::_write(STDOUT_FILENO, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
#endif
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string erase(std::size_t count) {
    std::string out;
#if defined(_WIN32)
    count = 0;
#endif
    for (std::size_t i = 0; i < count; ++i) out += "\b \b";
    return out;
}

#if defined(_WIN32)
std::string prompt() { return ""; }
#else
std::string prompt() { return ioq3 ? "tty]" : "]"; }
#endif

// The part of a command that the ioquake3 console has echoed while it reads the command in, one
// character a frame; a line printed meanwhile erases it with the prompt and draws both again.
std::string echoed_input;

// The console log ("+set logfile 2", Windows only): every print, written at once.
std::FILE* console_log = nullptr;

void log_print(const std::string& text) {
    if (console_log == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), console_log);
    std::fflush(console_log);
}

// Console prints as the engine draws each: the prompt (and any echoed input) is erased, the text
// written, the prompt drawn again, also after a print that ends inside a line.
void console_print_parts(const std::vector<std::string>& parts) {
    std::lock_guard hold(output_mutex);
    for (const std::string& part : parts) {
        write_raw(erase(prompt().size() + echoed_input.size()) + part + prompt() + echoed_input);
        log_print(part);
    }
}

// One console line. In a multi-line text only the first line follows the prompt.
void console_print(const std::string& text) { console_print_parts({text + "\n"}); }

// Answers that the server sends back while a typed line is being handled, held until the typed
// line has been echoed (only the ioquake3 console echoes it after running it).
thread_local std::vector<std::string>* server_replies = nullptr;

void print_server_reply(const std::string& text) {
    if (server_replies != nullptr) {
        server_replies->push_back(text);
    } else {
        console_print(text);
    }
}

// The game code loading to enter a map: a virtual-machine file, or for Quake3e a native library.
void print_game_code_load() {
    if (quake3e) {
        console_print("Loading dll file cgame.");
        console_print("VM_LoadDLL 'cgamex86_64.so' ok");
        console_print("VM_LoadDll(cgame) succeeded!");
    } else {
        console_print("Loading vm file vm/cgame.qvm...");
    }
}

// The user-interface module loading: a virtual-machine file, or for Quake3e a native library. A
// game set to be busy after it reads nothing for a while.
void print_interface_load() {
    if (const double seconds = busy_after_interface; seconds > 0) {
        busy_until = (std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds)))
                         .time_since_epoch()
                         .count();
    }
    if (quake3e) {
        console_print("Loading dll file ui.");
        console_print("VM_LoadDLL 'uix86_64.so' ok");
        console_print("VM_LoadDll(ui) found **vmMain** at 0x7f3a2c1d4e50");
        console_print("VM_LoadDll(ui) succeeded!");
    } else {
        console_print("Loading vm file vm/ui.qvm...");
    }
}

// Text with C-like escapes: \e \r \n \b \t \\ \xHH.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'e': out += '\x1b'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'x':
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default: out += c;
        }
    }
    return out;
}

std::string registered_name(const std::string& name) {
    const std::string key = lower(name);
    if (key == "s_musicvolume") return ioq3 ? "s_musicvolume" : "s_musicVolume";
    if (key == "fs_game") return mod_setting_name;
    return name;
}

void answer_cvar(const std::string& name) {
    const std::string value = cvars[lower(name)];
    if (ioq3 && lower(name) == "s_musicvolume") {
        console_print("\"" + registered_name(name) + "\" is:\"" + value + "^7\", the default");
    } else if (quake3e) {
        // Quake3e prints the answer in three pieces and draws its prompt after each.
        console_print_parts(
            {"\"" + registered_name(name) + "\" is:\"" + value + "^7\"", " default:\"^7\"", "\n"});
    } else {
        console_print("\"" + registered_name(name) + "\" is:\"" + value + "^7\" default:\"^7\"");
    }
}

// A name that no map has set is no setting, and the engine takes it for a command it does not
// know. The ioquake3 client in a map passes such a command on to the server, whose game answers
// it; everywhere else the engine answers itself.
void answer_unknown_setting(const std::string& word) {
    if (ioq3 && in_map && !demo_playing) {
        print_server_reply("Unknown command " + word);
    } else {
        console_print("Unknown command \"" + word + "\"");
    }
}

void run_command(std::string command);

// What "echo" prints: its arguments as the engine's parser reads them, joined by one space. Words
// part at whitespace, a text between double quotes is one argument (a quote left open runs to the
// end), and "//" outside quotes begins a comment.
std::string echoed_arguments(const std::string& text) {
    std::string joined;
    std::size_t i = 0;
    const auto comment_at = [&text](std::size_t at) { return text.compare(at, 2, "//") == 0; };
    for (;;) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (i >= text.size() || comment_at(i)) break;
        if (!joined.empty()) joined += ' ';
        if (text[i] == '"') {
            const std::size_t end = text.find('"', i + 1);
            joined += text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && text[i] != '"' &&
               !comment_at(i)) {
            joined += text[i++];
        }
    }
    return joined;
}

// Splits a command text the way the engine's command buffer does: at line breaks and at ";"
// outside double quotes, where "//" also makes the rest of the line a comment.
void run_text(const std::string& text) {
    std::string command;
    bool quoted = false;
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '/' && i + 1 < text.size() && text[i + 1] == '/') comment = true;
        if (c == '\r' || c == '\n' || (c == ';' && !quoted && !comment)) {
            run_command(command);
            command.clear();
            quoted = false;
            comment = false;
        } else {
            command += c;
        }
    }
    run_command(command);
}

// Where the engine keeps the files of the mod in use: its home ("fs_homepath", else
// %APPDATA%\Quake3 on Windows, or the game folder for Quake3e there), and the game folder.
std::string mod_folder();
std::filesystem::path home_folder();

// The Windows build of Quake3e ("mode quake3e" built for Windows).
bool windows_quake3e() {
#if defined(_WIN32)
    return quake3e;
#else
    return false;
#endif
}

// q3config.cfg of the mod in use (Windows only).
void write_config();

// How long the game takes over its own end once asked ("quit-time"), as an engine that saves its
// settings and closes its window does.
std::atomic<double> quit_seconds{0};

// The game ends as asked: by its "quit" command, or (Windows) its window's close request. How it
// ended goes to "sim-ended.txt" first.
[[noreturn]] void quit(const char* how) {
    record("sim-ended.txt", how);
    if (windows_quake3e()) write_config();  // as the engine writes its config at its end
    std::this_thread::sleep_for(std::chrono::duration<double>(quit_seconds.load()));
    std::_Exit(0);
}

// "exec NAME": the file from the mod folder under the home or in the game folder, loose.
void exec_file(const std::string& name) {
    for (const std::filesystem::path& folder :
         {home_folder() / mod_folder(), std::filesystem::path(mod_folder())}) {
        std::ifstream in(folder / name, std::ios::binary);
        if (!in) continue;
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        console_print("execing " + name);
        run_text(text);
        return;
    }
    console_print("couldn't exec " + name);
}

void run_command(std::string command) {
    while (!command.empty() && command.front() == ' ') command.erase(0, 1);
    if (ioq3 && !command.empty() && (command.front() == '\\' || command.front() == '/')) command.erase(0, 1);
    if (command.empty() || command.starts_with("//")) return;  // a comment, as in a config file
    std::string word = command.substr(0, command.find(' '));
    std::string rest = command.size() > word.size() ? command.substr(word.size() + 1) : "";
    const std::string key = lower(word);
    if (key == "exec") {
        exec_file(rest);
        return;
    }
    if (key == "wait") {
        // A number of frames; the simulator's frame is 10 ms.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(10 * std::max(1, std::atoi(rest.c_str()))));
        return;
    }
    std::lock_guard hold(state_mutex);
    if (key == "echo") {
        console_print(echoed_arguments(rest));
    } else if (key == "unbindall") {
        binds.clear();
    } else if ((key == "set" || key == "seta") && rest.find(' ') != std::string::npos) {
        // As a config file the engine wrote sets its values: seta NAME "VALUE".
        std::string value = rest.substr(rest.find(' ') + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        cvars[lower(rest.substr(0, rest.find(' ')))] = value;
    } else if (key == "bind") {
        const std::string bound_key = rest.substr(0, rest.find(' '));
        std::string bound = rest.size() > bound_key.size() ? rest.substr(bound_key.size() + 1) : "";
        if (bound.size() >= 2 && bound.front() == '"' && bound.back() == '"')
            bound = bound.substr(1, bound.size() - 2);
        binds[bound_key] = bound;
    } else if (key == "serverstatus" && demo_playing) {
        console_print("Not connected to a server.");
    } else if (key == "serverstatus") {
        // Each setting in two prints: the name padded to a column, then the value.
        console_print("Server settings:");
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"sv_hostname", "noname"}, {"mapname", cvars["mapname"]}, {"g_gametype", "0"}}) {
            std::string padded = name;
            padded.resize(std::max<std::size_t>(24, name.size()), ' ');
            if (quake3e) {
                console_print_parts({padded, value + "\n"});
            } else {
                console_print(padded + value);
            }
        }
    } else if (key == "quit") {
        quit("quit");
    } else if (cvars.count(key) != 0) {
        if (rest.empty()) {
            answer_cvar(word);
        } else {
            cvars[key] = rest;
        }
    } else if (unset_cvars.count(key) != 0) {
        answer_unknown_setting(word);
    } else {
        console_print("Unknown command: " + word);
    }
}

// A line that arrived on the console input: echoed as the console shows it, then run.
void receive_line(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (quake3e) {
        run_text(line);  // echoed as it was read
        return;
    }
    if (!ioq3) {
        console_print("]" + line);
        run_text(line);
        return;
    }
    const bool command = !line.empty() && (line.front() == '\\' || line.front() == '/');
    const std::string shown = command ? line : "\\" + line;
    {
        // The first characters show while the command is read in; what it prints comes meanwhile.
        std::lock_guard hold(output_mutex);
        echoed_input = line.substr(0, 3);
        write_raw(echoed_input);
    }
    std::vector<std::string> replies;
    server_replies = &replies;
    if (command) {
        run_text(line.substr(1));
    } else if (in_map) {
        console_print("UnnamedPlayer^7: ^2" + line);  // plain text in a map goes to the server as chat
    } else {
        run_text(line);
    }
    server_replies = nullptr;
    {
        std::lock_guard hold(output_mutex);
        write_raw(line.substr(echoed_input.size()) + erase(4 + line.size()) + "tty]" +
                  (in_map && !command ? line : shown) + "\n" + "tty]");
        echoed_input.clear();
    }
    for (const std::string& reply : replies) console_print(reply);
}

// A map named on the command line ("+map", "+devmap", "+connect") loads before the engine reads
// its console at all: what the launcher types meanwhile waits in the terminal and is answered
// only once the map is ready.
std::mutex loading_mutex;
std::condition_variable loading_changed;
bool loading_map = false;
bool input_waiting = false;

void wait_while_loading() {
    std::unique_lock hold(loading_mutex);
    input_waiting = true;
    loading_changed.notify_all();
    loading_changed.wait(hold, [] { return !loading_map; });
}

// A line the game has read but holds unrun ("hold TEXT") until the test lets it go ("release"),
// as a game busy in the frame it read a command: the test acts at a known moment between the
// reading and the answer. "sim-held.txt" names the line once it is held.
std::mutex hold_mutex;
std::condition_variable hold_changed;
std::optional<std::string> hold_text;
bool hold_released = false;

void hold_if_asked(const std::string& line) {
    std::unique_lock hold(hold_mutex);
    if (!hold_text || line.find(*hold_text) == std::string::npos) return;
    hold_text.reset();
    record("sim-held.txt", line);
    if (!hold_changed.wait_for(hold, std::chrono::seconds(60), [] { return hold_released; }))
        record("sim-errors.txt", "never released: " + line);
    hold_released = false;
}

void release_held() {
    std::lock_guard hold(hold_mutex);
    hold_released = true;
    hold_changed.notify_all();
}

// Quake3e's console echoes each character it reads after its prompt, and a line end as a new line
// with the prompt drawn again; a print meanwhile erases what has been echoed and draws it again.
[[maybe_unused]] void echo_typing(const std::string& bytes) {
    std::lock_guard hold(output_mutex);
    for (const char c : bytes) {
        if (c == '\n') {
            write_raw("\n" + prompt());
            echoed_input.clear();
        } else if (c != '\r') {
            write_raw(std::string(1, c));
            echoed_input += c;
        }
    }
}

// The engine's edit line: printable characters beyond it are dropped until the line end.
[[maybe_unused]] constexpr std::size_t EDIT_LINE = 255;
[[maybe_unused]] std::size_t edit_line_length = 0;

// What the console takes of the bytes of one read. On a terminal a byte of 0x80 or more is read as
// a negative char, below a space: the console takes it for the start of a control sequence, reads
// the byte after it too (here, or the next one waiting) and flushes all input still queued, the
// rest of this read included. The bytes before it stay in the edit line.
[[maybe_unused]] void take_typed(const char* bytes, std::size_t size, std::string& pending) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
#if !defined(_WIN32)
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (i + 1 == size) {
                char swallowed = 0;
                pollfd input{STDIN_FILENO, POLLIN, 0};
                if (::poll(&input, 1, 0) > 0) (void)!::read(STDIN_FILENO, &swallowed, 1);
            }
            ::tcflush(STDIN_FILENO, TCIFLUSH);
            record("sim-flushed.txt", pending);
            return;
        }
        if (c == '\n') {
            edit_line_length = 0;
        } else if (edit_line_length >= EDIT_LINE) {
            continue;
        } else {
            ++edit_line_length;
        }
#endif
        pending += c;
    }
}

// A game that reads its console once a frame, one byte at a time ("pace N"), takes a while over
// a command; the part read so far is written to "sim-reading.txt" after every read, so that a
// test can see a command half read.
[[maybe_unused]] void read_console_input() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        while (deaf || busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
#if !defined(_WIN32)
        // Waits for input without taking it: a game that turns busy meanwhile leaves it unread in
        // the terminal, as an engine busy loading does.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 20) == 0 || deaf || busy()) continue;
#endif
        const int pace = pace_ms;
        const std::size_t wanted = pace > 0 ? 1 : sizeof buffer;
#if defined(_WIN32)
        const int n = ::_read(STDIN_FILENO, buffer, static_cast<unsigned>(wanted));
#else
        const ssize_t n = ::read(STDIN_FILENO, buffer, wanted);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) std::_Exit(0);  // the console is gone, as when the terminal hangs up
        take_typed(buffer, static_cast<std::size_t>(n), pending);
        // A read that was under way when the game went deaf brings what was typed meanwhile: a
        // deaf game handles none of it.
        while (deaf) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (quake3e) echo_typing(std::string(buffer, static_cast<std::size_t>(n)));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            wait_while_loading();
            hold_if_asked(line);
            // Recorded once handled, so a test that sees it knows the answer has been written.
            receive_line(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
            record("sim-received.txt", line);
            std::lock_guard hold(state_mutex);
            received.push_back(line);
        }
        std::ofstream("sim-reading.txt", std::ios::binary | std::ios::trunc) << pending;
        if (pace > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
    }
}

bool has_received(const std::string& part) {
    std::lock_guard hold(state_mutex);
    for (const std::string& line : received) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// A map loads, setting its arena ("arena0"), or leaving it unset when it has none. A demo of a
// map plays the same way, but with no server.
// The file system restarts, into `mod` when one is chosen: Quake3e writes the config of the mod it
// leaves and lists no search path; ioquake3 lists the mod's folders, the home's first.
void restart_file_system(const std::optional<std::string>& mod = std::nullopt) {
    if (windows_quake3e()) write_config();
    if (mod) {
        std::lock_guard hold(state_mutex);
        cvars["fs_game"] = *mod;
    }
    console_print("----- FS_Startup -----");
    if (!quake3e) {
        console_print("We are looking in the current search path:");
        console_print((home_folder() / mod_folder()).string());
        console_print((std::filesystem::current_path() / mod_folder()).string());
        console_print("");
        console_print("----------------------");
        console_print("0 files in pk3 files");
    } else {
        console_print("...loaded in 12 milliseconds");
        console_print("0 files in 0 pk3 files");
    }
}

void load_map(const std::string& name, const std::optional<std::string>& arena, bool demo = false) {
    {
        std::lock_guard hold(state_mutex);
        cvars["mapname"] = name;
        if (arena) {
            cvars["arena0"] = *arena;
            unset_cvars.erase("arena0");
        } else {
            cvars.erase("arena0");
            unset_cvars.insert("arena0");
        }
        in_map = false;
        demo_playing = demo;
    }
    if (windows_quake3e()) {
        // The server starts and the file system restarts, which is when Quake3e writes its config.
        console_print("------ Server Initialization ------");
        console_print("Server: " + name);
        restart_file_system();
    }
    // The ioquake3 client loads its user-interface module again on every map load, and so does
    // Quake3e's.
    if (ioq3 || windows_quake3e()) print_interface_load();
    print_game_code_load();
    std::lock_guard hold(state_mutex);
    in_map = true;
    console_print("Com_TouchMemory: 0 msec");
}

// ioquake3 names its base game "com_basegame", Quake3e "fs_basegame".
std::string base_game_locked() {
    for (const char* base : {"com_basegame", "fs_basegame"}) {
        if (cvars.count(base) != 0 && !cvars[base].empty()) return cvars[base];
    }
    return "baseq3";
}

std::string mod_folder_locked() {
    return cvars["fs_game"].empty() ? base_game_locked() : cvars["fs_game"];
}

std::string mod_folder() {
    std::lock_guard hold(state_mutex);
    return mod_folder_locked();
}

std::filesystem::path home_folder() {
    std::lock_guard hold(state_mutex);
    if (cvars.count("fs_homepath") != 0 && !cvars["fs_homepath"].empty()) {
        return std::filesystem::u8path(cvars["fs_homepath"]);
    }
#if defined(_WIN32)
    if (quake3e) return ".";
    if (const wchar_t* appdata = ::_wgetenv(L"APPDATA"))
        return std::filesystem::path(appdata) / "Quake3";
#endif
    return ".";
}

bool arena_hidden = false;  // "hide-arena": the status reply leaves "arena0" out

// q3config.cfg, as ioquake3 writes it whenever an archived setting changes, and Quake3e at a
// file-system restart and at its end (Windows only).
void write_config() {
#if defined(_WIN32)
    const std::filesystem::path folder = home_folder() / mod_folder();
    std::string text = "// generated by quake, do not modify\n";
    {
        std::lock_guard hold(state_mutex);
        for (const auto& [key, command] : binds) text += "bind " + key + " \"" + command + "\"\n";
        text += "seta s_musicvolume \"" + cvars["s_musicvolume"] + "\"\n";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream(folder / "q3config.cfg", std::ios::binary | std::ios::trunc) << text;
#endif
}

#if defined(_WIN32)
// The status question on UDP, as the engine answers it: on net_port (27960 unless set), or the
// next free one of ten, which the console tells.
void serve_status() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    const SOCKET udp = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int first = 27960;
    {
        std::lock_guard hold(state_mutex);
        if (cvars.count("net_port") != 0 && !cvars["net_port"].empty())
            first = std::atoi(cvars["net_port"].c_str());
    }
    int port = 0;
    for (int candidate = first; candidate < first + 10 && port == 0; ++candidate) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<u_short>(candidate));
        if (::bind(udp, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            port = candidate;
    }
    if (port == 0) {
        console_print("WARNING: Couldn't bind to a v4 ip address.");
        return;
    }
    console_print("Opening IP socket: 0.0.0.0:" + std::to_string(port));
    char buffer[1400];
    for (;;) {
        sockaddr_in from{};
        int size = sizeof from;
        const int n =
            ::recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) continue;
        const std::string_view question(buffer, static_cast<std::size_t>(n));
        // The word after the command, which the engine repeats in its reply as "challenge".
        std::string_view challenge = question.substr(std::min(question.find(' '), question.size()));
        challenge.remove_prefix(std::min(challenge.find_first_not_of(' '), challenge.size()));
        challenge = challenge.substr(0, challenge.find_first_of(" \n"));
        const std::string echoed =
            challenge.empty() ? "" : "\\challenge\\" + std::string(challenge);
        if (question.starts_with("\xff\xff\xff\xffgetinfo")) {
            // The info reply: "game" names the mod, where it is not the base game.
            std::string info = "\xff\xff\xff\xffinfoResponse\n" + echoed;
            {
                std::lock_guard hold(state_mutex);
                info += "\\hostname\\noname\\mapname\\" + cvars["mapname"];
                const std::string game = cvars["fs_game"];
                if (!game.empty() && lower(game) != lower(base_game_locked())) info += "\\game\\" + game;
            }
            ::sendto(udp, info.data(), static_cast<int>(info.size()), 0,
                     reinterpret_cast<const sockaddr*>(&from), size);
            continue;
        }
        if (!question.starts_with("\xff\xff\xff\xffgetstatus")) continue;
        std::string reply = "\xff\xff\xff\xffstatusResponse\n" + echoed + "\\sv_hostname\\noname";
        {
            std::lock_guard hold(state_mutex);
            reply += "\\mapname\\" + cvars["mapname"];
            if (!arena_hidden && unset_cvars.count("arena0") == 0 && !cvars["arena0"].empty()) {
                reply += "\\arena0\\" + cvars["arena0"];
            }
        }
        reply += "\n0 0 \"UnnamedPlayer\"\n";
        ::sendto(udp, reply.data(), static_cast<int>(reply.size()), 0,
                 reinterpret_cast<const sockaddr*>(&from), size);
    }
}
#endif

#if defined(_WIN32)
// The game's window, as ioquake3's SDL window: its close button (WM_CLOSE) quits the game. It runs
// its own message loop on a thread of its own; without a display there is no window.
void open_window() {
    std::mutex mutex;
    std::condition_variable changed;
    bool settled = false;
    std::thread([&] {
        WNDCLASSW kind{};
        kind.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            if (message == WM_CLOSE) quit("close");
            return ::DefWindowProcW(window, message, w, l);
        };
        kind.hInstance = ::GetModuleHandleW(nullptr);
        kind.lpszClassName = L"qgame_sim";
        ::RegisterClassW(&kind);
        const HWND window =
            ::CreateWindowExW(0, L"qgame_sim", L"qgame_sim", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                              nullptr, nullptr, kind.hInstance, nullptr);
        std::ofstream("sim-window.txt", std::ios::binary | std::ios::trunc)
            << (window ? "made" : "none");
        {
            // Told under the lock: the waiting thread's mutex and condition go once it returns.
            std::lock_guard hold(mutex);
            settled = true;
            changed.notify_all();
        }
        MSG message;
        while (window && ::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    }).detach();
    std::unique_lock hold(mutex);
    changed.wait(hold, [&] { return settled; });
}
#endif

#if !defined(_WIN32)
// The launcher's end of the game's terminal (its master side), copied out of the launcher, the
// game's parent; -1 when it cannot be had (a system that lets no child look into its parent).
int launcher_end_of_terminal() {
    const pid_t launcher = ::getppid();
    const char* own_name = ::ttyname(STDOUT_FILENO);
    unsigned own = 0;
    if (own_name == nullptr || std::sscanf(own_name, "/dev/pts/%u", &own) != 1) return -1;
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, launcher, 0));
    if (process < 0) return -1;
    int found = -1;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(launcher) + "/fd", error)) {
        std::error_code link_error;
        const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
        if (target != "/dev/ptmx" && target != "/dev/pts/ptmx") continue;
        const int copy = static_cast<int>(
            ::syscall(SYS_pidfd_getfd, process, std::stoi(entry.path().filename().string()), 0));
        unsigned number = 0;
        if (copy >= 0 && ::ioctl(copy, TIOCGPTN, &number) == 0 && number == own) {
            found = copy;
            break;
        }
        if (copy >= 0) ::close(copy);
    }
    ::close(process);
    return found;
}

// The bytes a process has read so far, from all its files.
long long bytes_read_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar:", 0) == 0) return std::stoll(line.substr(6));
    }
    return -1;
}
#endif

// Writes bytes and waits (at most 10 s) until the launcher has read them: its read count has
// grown by at least as many bytes, and nothing is left unread at its end of the terminal. What
// the game writes next reaches the launcher in a read of its own.
void write_and_wait_read(const std::string& bytes) {
#if defined(_WIN32)
    std::lock_guard hold(output_mutex);
    write_raw(bytes);
#else
    const int launcher_end = launcher_end_of_terminal();
    const long long before = bytes_read_by(::getppid());
    {
        std::lock_guard hold(output_mutex);
        write_raw(bytes);
    }
    const auto read_all = [&] {
        int unread = 0;
        if (launcher_end >= 0 && (::ioctl(launcher_end, FIONREAD, &unread) != 0 || unread != 0))
            return false;
        return bytes_read_by(::getppid()) >= before + static_cast<long long>(bytes.size());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!read_all() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!read_all()) record("sim-errors.txt", "never read: " + bytes);
    if (launcher_end >= 0) ::close(launcher_end);
#endif
}

// Control commands (TEXT takes the escapes \e \r \n \b \t \\ \xHH where noted):
//   mode classic|ioq3|quake3e  the console kind (at the top of the file)
//   pace N                the console input is read one byte every N milliseconds, as by a game
//                         at 1000/N frames a second; 0 reads whatever has arrived, as at first
//   print TEXT            a console line (escapes)
//   raw TEXT              bytes as they are (escapes)
//   raw-read TEXT         as "raw", then waits until the launcher has read them, so that what
//                         comes next reaches it in a read of its own (not on Windows)
//   ui                    the menus load
//   map NAME [ARENA...]   a map loads ("arena0" answers ARENA)
//   map-no-arena NAME     a map loads that sets no arena: "arena0" is unset, as by "unset"
//   demo NAME [ARENA...]  a demo of a map plays (as "map"); no server runs, so "serverstatus"
//                         prints "Not connected to a server." until the next "map"
//   set NAME VALUE        a setting's value
//   unset NAME            NAME is no setting: asking for it prints Unknown command "NAME" (on the
//                         ioquake3 console in a map, after the typed line: Unknown command NAME)
//   chat NAME TEXT        another player's chat line, NAME^7: ^2TEXT (escapes)
//   key K                 a bound key is pressed
//   type TEXT             typed at the console
//   await TEXT            wait for a received command
//   hold TEXT             the next line received that holds TEXT is read, but not run until
//                         "release" (its answer waits): "sim-held.txt" names it once held
//   release               the held line runs
//   sleep SECONDS         pause, for a scripted session a person watches (the demo); tests
//                         wait on conditions instead
//   flood N               N console lines at once
//   repeat N SECONDS CMD  a control command N times, SECONDS apart
//   hide-arena            the status reply (Windows) leaves "arena0" out, as most servers do
//   game MOD              MOD is chosen in the game's menu: the file system restarts (listing
//                         the search path, except Quake3e), the mod's q3config.cfg runs, and the
//                         interface loads again
//   exit CODE             end
//   ignore-term           survive SIGTERM (at the top of the file: from the first moment)
//   hang-term             hang for good in a SIGTERM handler, as an engine can (at the top of the
//                         file: from the first moment); only "quit" or SIGKILL end it then
//   quit-time SECONDS     "quit" (and a window's close request) takes so long to end the game
//   window                (Windows) a window with a close button, whose close request quits the
//                         game as "quit" does; "sim-window.txt" says "made" or "none" (no display)
//   deaf                  stop reading the console input
//   ui-busy SECONDS       after each interface load the game is busy for SECONDS, reading nothing
//                         of its console input, as a slow first map or mod switch keeps it
//   hold-terminal         a process of another session keeps the terminal open (its ID in
//                         sim-holder.txt)
//   leave-helper [nohup]  a helper in the game's process group keeps the terminal open after the
//                         game ends, as "sleep 1000 &" in a start script does (it writes its ID
//                         and "ready" to sim-helper.txt once it is); the signal that ends it is
//                         recorded there as "ended by N"; with "nohup" it ignores SIGHUP
//   bulk MIB TEXT         TEXT (escapes) over and over, about MIB mebibytes of it, in one go
void run_control_line(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "mode") {
        ioq3 = rest == "ioq3";
        quake3e = rest == "quake3e";
    } else if (verb == "print") {
        console_print(unescape(rest));
    } else if (verb == "raw") {
        std::lock_guard hold(output_mutex);
        write_raw(unescape(rest));
    } else if (verb == "raw-read") {
        write_and_wait_read(unescape(rest));
    } else if (verb == "hold") {
        std::lock_guard hold(hold_mutex);
        hold_text = rest;
    } else if (verb == "release") {
        release_held();
    } else if (verb == "ui") {
        {
            std::lock_guard hold(state_mutex);
            in_map = false;
        }
        print_interface_load();
    } else if (verb == "map" || verb == "demo") {
        std::string name;
        words >> name;
        std::string arena;
        std::getline(words, arena);
        if (!arena.empty() && arena.front() == ' ') arena.erase(0, 1);
        load_map(name, arena, verb == "demo");
    } else if (verb == "map-no-arena") {
        load_map(rest, std::nullopt);
    } else if (verb == "set") {
        std::string name;
        words >> name;
        std::string value;
        std::getline(words, value);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        {
            std::lock_guard hold(state_mutex);
            cvars[lower(name)] = value;
            unset_cvars.erase(lower(name));
        }
        if (lower(name) == "s_musicvolume" && !quake3e) write_config();
    } else if (verb == "game") {
        // A mod chosen in the game's menu: the file system restarts into it, the mod's own config
        // runs (it begins by clearing the bindings), and the interface loads again.
        restart_file_system(rest);
        if (std::filesystem::exists(home_folder() / mod_folder() / "q3config.cfg"))
            exec_file("q3config.cfg");
        {
            std::lock_guard hold(state_mutex);
            in_map = false;
        }
        print_interface_load();
    } else if (verb == "hide-arena") {
        std::lock_guard hold(state_mutex);
        arena_hidden = true;
    } else if (verb == "unset") {
        std::lock_guard hold(state_mutex);
        cvars.erase(lower(rest));
        unset_cvars.insert(lower(rest));
    } else if (verb == "pace") {
        pace_ms = std::stoi(rest);
    } else if (verb == "chat") {
        std::string name;
        words >> name;
        std::string text;
        std::getline(words, text);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        // As the game module sends chat and the client prints it: name in white, text in green.
        console_print(name + "^7: ^2" + unescape(text));
    } else if (verb == "key") {
        std::string command;
        {
            std::lock_guard hold(state_mutex);
            command = binds.count(rest) ? binds[rest] : "";
        }
        run_text(command);
    } else if (verb == "type") {
        receive_line(rest);
    } else if (verb == "await") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!has_received(rest) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!has_received(rest)) record("sim-errors.txt", "await timed out: " + rest);
    } else if (verb == "sleep") {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(rest)));
    } else if (verb == "flood") {
        const long count = std::stol(rest);
        std::string chunk;
        for (long i = 0; i < count; ++i) {
            chunk += "\b \bR_Init: loading shader " + std::to_string(i) + " of the map textures\n]";
            if (chunk.size() > 65536 || i + 1 == count) {
                std::lock_guard hold(output_mutex);
                write_raw(chunk);
                chunk.clear();
            }
        }
    } else if (verb == "repeat") {
        // repeat COUNT SECONDS COMMAND: the command COUNT times, SECONDS apart.
        long count = 0;
        double pause = 0;
        words >> count >> pause;
        std::string command;
        std::getline(words, command);
        if (!command.empty() && command.front() == ' ') command.erase(0, 1);
        for (long i = 0; i < count; ++i) {
            run_control_line(command);
            std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        }
    } else if (verb == "exit") {
        if (windows_quake3e()) write_config();  // as at quit
        std::_Exit(rest.empty() ? 0 : std::stoi(rest));
    } else if (verb == "deaf") {
        deaf = true;
    } else if (verb == "ui-busy") {
        busy_after_interface = std::stod(rest);
    } else if (verb == "hold-terminal") {
#if !defined(_WIN32)
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::setsid();  // out of reach of signals to the game's process group
            for (;;) ::pause();
        }
        record("sim-holder.txt", std::to_string(holder));
#endif
    } else if (verb == "leave-helper") {
#if !defined(_WIN32)
        // A shell, as a start script leaves one behind; it says which signal ended it. Made
        // before the fork: the child of a process with threads only execs.
        const std::string trap_hup = rest == "nohup"
                                         ? "trap '' HUP; "
                                         : "trap 'echo ended by 01 >> sim-helper.txt; exit' HUP; ";
        const std::string script = trap_hup +
                                   "trap 'echo ended by 15 >> sim-helper.txt; exit' TERM; "
                                   "echo \"$$ ready\" >> sim-helper.txt; while :; do sleep 0.1; done";
        const pid_t helper = ::fork();
        if (helper == 0) {
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
#endif
    } else if (verb == "bulk") {
        std::string mebibytes;
        words >> mebibytes;
        const std::string text = unescape(rest.substr(std::min(rest.size(), mebibytes.size() + 1)));
        std::string chunk;
        while (!text.empty() && chunk.size() < (1u << 20)) chunk += text;
        std::lock_guard hold(output_mutex);
        for (long i = std::stol(mebibytes); i > 0; --i) write_raw(chunk);
    } else if (verb == "ignore-term") {
#if !defined(_WIN32)
        ::signal(SIGTERM, SIG_IGN);
#endif
    } else if (verb == "hang-term") {
#if !defined(_WIN32)
        ::signal(SIGTERM, [](int) {
            for (;;) ::pause();
        });
#endif
    } else if (verb == "quit-time") {
        quit_seconds = std::stod(rest);
    } else if (verb == "window") {
#if defined(_WIN32)
        open_window();
#endif
    }
}

// The map that "+map NAME" or "+devmap NAME" names, or for "+connect HOST" the map the server
// runs (the setting "mapname", "q3dm17" unless set); empty when the command line names none.
std::string command_line_map(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string word = lower(argv[i]);
        if (word == "+map" || word == "+devmap") return argv[i + 1];
        if (word == "+connect") return cvars["mapname"] == "nomap" ? "q3dm17" : cvars["mapname"];
    }
    return "";
}

// The menus load first; the map loads while the first command typed at the console waits
// unread (for at most a few seconds), and the console is read once the map is ready.
void load_command_line_map(const std::string& name) {
    print_interface_load();
    {
        std::unique_lock hold(loading_mutex);
        loading_changed.wait_for(hold, std::chrono::seconds(5), [] { return input_waiting; });
    }
    std::optional<std::string> arena;
    {
        std::lock_guard hold(state_mutex);
        if (unset_cvars.count("arena0") == 0) arena = cvars["arena0"];
    }
    load_map(name, arena);
    std::lock_guard hold(loading_mutex);
    loading_map = false;
    loading_changed.notify_all();
}

// The control commands that set the game up when they stand at the top of the control file.
bool is_setup_verb(const std::string& verb) {
    for (const char* setup :
         {"mode", "pace", "unset", "ignore-term", "hang-term", "quit-time", "window"}) {
        if (verb == setup) return true;
    }
    return false;
}

// The control file's first lines that set the console up, followed at once; returns how many
// bytes they take, where following the file goes on.
std::size_t run_setup_lines() {
    std::ifstream control("sim-control.txt", std::ios::binary);
    std::size_t offset = 0;
    std::string line;
    while (std::getline(control, line) && !control.eof()) {
        const std::string verb = line.substr(0, line.find(' '));
        if (!is_setup_verb(verb)) break;
        run_control_line(line);
        offset += line.size() + 1;
    }
    return offset;
}

// Whether the control file's first lines, those that set the game up, hold `verb`.
bool setup_asks(const std::string& verb) {
    std::ifstream control("sim-control.txt", std::ios::binary);
    for (std::string line; std::getline(control, line) && !control.eof();) {
        const std::string first = line.substr(0, line.find(' '));
        if (first == verb) return true;
        if (!is_setup_verb(first)) return false;
    }
    return false;
}

// Follows the control file as it grows, from `offset` on.
void follow_control_file(std::size_t offset) {
    std::string pending;
    for (;;) {
        std::ifstream in("sim-control.txt", std::ios::binary);
        if (in) {
            in.seekg(static_cast<std::streamoff>(offset));
            std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            offset += chunk.size();
            pending += chunk;
        }
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.front() != '#') run_control_line(line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

#if defined(_WIN32)
// The arguments as the engine gets them on Windows: UTF-16, written out as UTF-8.
std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        arguments.push_back(text);
    }
    ::LocalFree(wide);
    return arguments;
}
#endif

int main(int argc, char** argv) {
    // A game that survives SIGTERM (or hangs in it) does so from the moment a test can see it has
    // started.
    if (setup_asks("ignore-term")) run_control_line("ignore-term");
    if (setup_asks("hang-term")) run_control_line("hang-term");
#if defined(_WIN32)
    ::_setmode(STDIN_FILENO, _O_BINARY);  // commands are recorded with their CR LF as sent
    {
        std::ofstream args("sim-args.txt", std::ios::binary | std::ios::trunc);
        for (const std::string& arg : utf8_arguments()) args << arg << '\n';
        std::ofstream env("sim-env.txt", std::ios::binary | std::ios::trunc);
        env << "pid=" << ::_getpid() << '\n';
    }
#else
    const bool fd3_open = ::fcntl(3, F_GETFD) != -1;
    {
        std::ofstream args("sim-args.txt", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < argc; ++i) args << argv[i] << '\n';
        std::ofstream env("sim-env.txt", std::ios::binary | std::ios::trunc);
        const char* term = std::getenv("TERM");
        env << "TERM=" << (term ? term : "") << '\n';
        env << "isatty=" << ::isatty(STDIN_FILENO) << ::isatty(STDOUT_FILENO) << ::isatty(STDERR_FILENO) << '\n';
        env << "fd3_open=" << fd3_open << '\n';
        env << "pid=" << ::getpid() << '\n';
        env << "sid=" << ::getsid(0) << '\n' << "pgid=" << ::getpgrp() << '\n' << "ppid=" << ::getppid() << '\n';
        // Which of the signals the launcher ignores for itself the game ignores too.
        env << "ignored=";
        for (const auto& [signal, name] :
             {std::pair{SIGPIPE, "PIPE"}, {SIGTTIN, "TTIN"}, {SIGTTOU, "TTOU"}}) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
                env << name << ' ';
        }
        env << '\n';
    }
#endif
    cvars["fs_game"] = "";
    cvars["s_musicvolume"] = "0.25";
    cvars["arena0"] = "";
    cvars["mapname"] = "nomap";
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::string(argv[i]) != "+set") continue;
        if (lower(argv[i + 1]) == "fs_game" && cvars["fs_game"].empty()) mod_setting_name = argv[i + 1];
        cvars[lower(argv[i + 1])] = argv[i + 2];
    }

    // Like the engine, take the terminal into its own editing mode: no echo, no line buffering,
    // and carriage returns arrive as they were sent.
#if !defined(_WIN32)
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
#endif

    // The console kind is fixed before the first prompt is drawn.
    const std::size_t setup_end = run_setup_lines();
    write_raw(prompt());

    const std::string map_on_command_line = command_line_map(argc, argv);
    if (!map_on_command_line.empty()) {
        std::lock_guard hold(loading_mutex);
        loading_map = true;
    }
#if defined(_WIN32)
    // The engine on Windows reads nothing from its standard input: its console is its window.
    if (cvars.count("logfile") != 0 && std::atoi(cvars["logfile"].c_str()) > 0) {
        const std::filesystem::path folder = home_folder() / mod_folder();
        std::filesystem::create_directories(folder);
        console_log = ::_wfopen((folder / "qconsole.log").c_str(), L"wb");
        const std::time_t now = std::time(nullptr);
        log_print(std::string("logfile opened on ") + std::asctime(std::localtime(&now)) + "\n");
    }
    if (!quake3e) write_config();
    std::thread(serve_status).detach();
    for (int i = 1; i + 1 < argc; ++i) {
        if (lower(argv[i]) == "+exec") exec_file(argv[i + 1]);
    }
    {
        // Nothing is typed at a console that nobody reads: a map named on the command line loads
        // at once.
        std::lock_guard hold(loading_mutex);
        input_waiting = true;
    }
#else
    std::thread(read_console_input).detach();
#endif
    if (!map_on_command_line.empty()) load_command_line_map(map_on_command_line);
    follow_control_file(setup_end);
}
