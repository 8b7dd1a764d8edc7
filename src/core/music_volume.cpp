#include <charconv>
#include <limits>

#include "core/line_handler.h"
#include "support/text.h"

namespace q3al {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional fraction, an optional exponent; nothing else.
bool is_decimal_number(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++digits;
    }
    if (digits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        std::size_t exponent_digits = 0;
        while (pos < text.size() && is_digit(text[pos])) ++pos, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return pos == text.size();
}

// The value, its colour codes already removed, read as a number.
double read_volume(const std::string& value) {
    std::string_view number = trim(value);
    if (!is_decimal_number(number)) throw volume_error("Invalid float value for volume: " + value);
    if (number.front() == '+') number.remove_prefix(1);
    double result = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: too large reads as infinity, too small as zero.
        const bool negative = number.front() == '-';
        const std::size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && number.substr(e + 1, 1) == "-";
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative) result = -result;
    }
    return result;
}

}  // namespace

double parse_music_volume_value(const std::string& value) {
    return read_volume(without_colour_codes(value, colour_codes::digit_only));
}

}  // namespace q3al
