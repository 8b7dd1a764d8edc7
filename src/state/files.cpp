#include "state/files.h"

#include <cerrno>
#include <system_error>

#include "state/file_open.h"
#include "state/text.h"

namespace q3al {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

std::string reason_of(std::errc error) { return std::make_error_code(error).message(); }

// Why the file could not be opened or read, from the error the system gave.
file_failure failure_of(const fs::path& path, int error_number) {
    if (error_number == 0) return {false, reason_of(std::errc::io_error)};
    if (error_number == ENOENT) {
        // A link whose target is gone was put there by someone, who wants to hear of it.
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return {true, reason_of(std::errc::no_such_file_or_directory)};
    }
    return {false, std::error_code(error_number, std::generic_category()).message()};
}

}  // namespace

fs::path utf8_path(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string too_large_reason(std::uintmax_t limit) {
    return "larger than " + std::to_string(limit >> 20) + " MiB";
}

std::optional<regular_file> open_regular_file(const std::string& path, file_failure& failure) {
    const fs::path native = utf8_path(path);
    const opened_file opened = open_without_blocking(native);
    if (opened.stream == nullptr) {
        failure = opened.error == 0 ? file_failure{false, NOT_A_REGULAR_FILE} : failure_of(native, opened.error);
        return std::nullopt;
    }
    return regular_file{std::unique_ptr<std::FILE, regular_file::closer>(opened.stream), opened.size};
}

std::optional<std::string> read_file_bytes(const std::string& path, file_failure& failure, std::uintmax_t limit) {
    auto file = open_regular_file(path, failure);
    if (!file) return std::nullopt;
    if (file->size > limit) {
        failure = {false, too_large_reason(limit)};
        return std::nullopt;
    }
    // The file may have grown since it was opened: what is read is capped all the same.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file->stream.get());
        bytes.append(buffer, count);
        if (bytes.size() > limit) {
            failure = {false, too_large_reason(limit)};
            return std::nullopt;
        }
        if (count < sizeof buffer) break;
    }
    if (std::ferror(file->stream.get())) {
        failure = {false, reason_of(std::errc::io_error)};
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> read_file_bytes(const std::string& path, std::uintmax_t limit) {
    file_failure failure;
    return read_file_bytes(path, failure, limit);
}

list_lines read_list_lines(const std::string& path) {
    list_lines list;
    file_failure failure;
    const auto bytes = read_file_bytes(path, failure);
    if (!bytes) {
        list.failure = std::move(failure);
        return list;
    }
    std::string_view text = *bytes;
    // Notepad and many Windows editors begin a UTF-8 file with a byte-order mark.
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    std::size_t number = 0;
    for (std::string_view raw_line : split_lines(text)) {
        ++number;
        // Decoded line by line: a name saved in another encoding costs its own line, not the list.
        if (auto line = decode_utf8_strict(raw_line)) {
            list.lines.push_back(std::move(*line));
        } else {
            list.skipped_lines.push_back(number);
        }
    }
    return list;
}

std::vector<std::string> list_reading_notes(std::string_view name,
                                            const std::optional<file_failure>& failure,
                                            const std::vector<std::size_t>& skipped_lines) {
    std::vector<std::string> notes;
    if (failure && !failure->missing) {
        notes.push_back("[DEBUG] Failed to open " + std::string(name) + ": " + failure->reason);
    }
    for (std::size_t number : skipped_lines) {
        notes.push_back("[DEBUG] Skipped line " + std::to_string(number) + " of " +
                        std::string(name) + ": not UTF-8");
    }
    return notes;
}

}  // namespace q3al
