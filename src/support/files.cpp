#include "support/files.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "support/file_open.h"
#include "support/text.h"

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

constexpr std::string_view UTF16_LE_MARK = "\xff\xfe";
constexpr std::string_view UTF16_BE_MARK = "\xfe\xff";

// One line of UTF-16 code units as UTF-8; nothing when a surrogate is unpaired or the line holds
// U+0000.
std::optional<std::string> utf8_of_utf16(const std::vector<char16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c == 0) return std::nullopt;
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        append_utf8(out, c);
    }
    return out;
}

// The lines of a UTF-16 text after its byte-order mark, ending where the UTF-8 ones do. A line
// that does not decode (an unpaired surrogate, a last byte without its pair) is left out on its
// own.
list_lines utf16_lines(std::string_view bytes, bool big_endian) {
    list_lines list;
    std::vector<char16_t> line;
    std::size_t number = 0;
    bool broken = false;
    const auto end_line = [&] {
        ++number;
        auto text = broken ? std::nullopt : utf8_of_utf16(line);
        if (text) {
            list.lines.push_back(std::move(*text));
        } else {
            list.skipped_lines.push_back(number);
        }
        line.clear();
        broken = false;
    };
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = unit(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < units && unit(i + 1) == u'\n') ++i;
            end_line();
        } else {
            line.push_back(c);
        }
    }
    if (bytes.size() % 2 != 0) broken = true;  // a byte without its pair: the last line is cut
    if (!line.empty() || broken) end_line();
    return list;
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
    file_failure failure;
    const auto bytes = read_file_bytes(path, failure);
    if (!bytes) {
        list_lines list;
        list.failure = std::move(failure);
        return list;
    }
    return list_lines_of(*bytes);
}

list_lines list_lines_of(std::string_view text) {
    if (text.starts_with(UTF16_LE_MARK)) return utf16_lines(text.substr(2), false);
    if (text.starts_with(UTF16_BE_MARK)) return utf16_lines(text.substr(2), true);
    list_lines list;
    // A NUL byte is no part of any text a player saves in UTF-8: such a file is something else
    // (UTF-16 without its mark, a binary), and none of its "lines" would name anything.
    if (contains(text, std::string_view("\0", 1))) {
        list.failure = file_failure{false, NOT_TEXT_REASON};
        return list;
    }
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
