// Reading a whole file, and paths from and to the program's UTF-8 texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q3al {

// Why a file could not be read: nothing is there, or something is and the system says why not.
struct file_failure {
    bool missing = false;  // a link whose target is gone is there, and not missing
    std::string reason;    // the system's reason, as it words it ("Is a directory")

    bool operator==(const file_failure&) const = default;
};

// What is read of a file whole is capped: a list, a config file.
inline constexpr std::uintmax_t FILE_READ_LIMIT = std::uintmax_t{1} << 20;

// The reason given for something there that is no regular file (a FIFO, a device, a socket, a
// folder): opening it could wait for good, or read without end.
inline constexpr const char* NOT_A_REGULAR_FILE = "not a regular file";

// A regular file open for reading, and its size when it was opened.
struct regular_file {
    struct closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    std::unique_ptr<std::FILE, closer> stream;
    std::uintmax_t size = 0;
};

// Opens the file at `path` without waiting on it, if it is a regular file; otherwise nothing, and
// why not in `failure`.
std::optional<regular_file> open_regular_file(const std::string& path, file_failure& failure);

// The file's bytes, up to `limit` of them; nothing when it is missing, no regular file, larger,
// or cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path, std::uintmax_t limit = FILE_READ_LIMIT);
// The same, with the reason when the file cannot be read.
std::optional<std::string> read_file_bytes(const std::string& path, file_failure& failure,
                                           std::uintmax_t limit = FILE_READ_LIMIT);

// "larger than 1 MiB": why a file above `limit` bytes is not read.
std::string too_large_reason(std::uintmax_t limit);

// A list file the way editors save it: one entry a line, lines ending at LF, CR LF or a lone CR,
// a UTF-8 byte-order mark at the start skipped. A line that is not UTF-8 is left out on its own.
// A file that begins with a UTF-16 byte-order mark (Notepad's "Unicode", either byte order) is
// read as UTF-16; any other file that holds a NUL byte is no text at all and gives no lines.
struct list_lines {
    std::vector<std::string> lines;          // the UTF-8 lines in file order, as they stand
    std::vector<std::size_t> skipped_lines;  // the numbers, from 1, of the lines left out
    std::optional<file_failure> failure;     // the file could not be read: no lines
};
list_lines read_list_lines(const std::string& path);
// The lines of a list file from the bytes read from it.
list_lines list_lines_of(std::string_view bytes);

// The reason given for a file that holds NUL bytes and no UTF-16 byte-order mark.
inline constexpr const char* NOT_TEXT_REASON = "not a text file";

// What the reading of a list file tells the user: one line for a file that is there but cannot be
// read ("[DEBUG] Failed to open <name>: <reason>"), and one for each line left out. A missing file
// tells nothing here.
std::vector<std::string> list_reading_notes(std::string_view name,
                                            const std::optional<file_failure>& failure,
                                            const std::vector<std::size_t>& skipped_lines);

// A path from a UTF-8 text and back. Plain `std::string` conversions use the ANSI code page on
// Windows, which would garble names outside it (a user name in the lock file's name, say).
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace q3al
