/*
 * Writes a finite double as the shortest digits that read back as the same value, taken from
 * std::to_chars and then laid out by hand. Plain decimals keep a point and at least one digit
 * after it; very large and very small magnitudes get a signed exponent of two digits or more.
 */
#include <charconv>
#include <cmath>
#include <string>

#include "support/text.h"

namespace q3al {

std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";

    // The shortest digits that read back as `value`, with their decimal exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(scientific.substr(e + 1));

    std::string sign;
    if (mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }

    // Exponents from -4 to 15 are written out in full: 0.0001 stays so, while 0.00001 becomes
    // 1e-05 and 1e16 becomes 1e+16.
    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::abs(exponent));
        out += (magnitude.size() < 2 ? "0" : "") + magnitude;
        return out;
    }
    std::string integral, fraction;
    if (exponent < 0) {
        integral = "0";
        // 0.0025 has the digits 25 and exponent -3, so two zeros go before them.
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // 1234.5 has the digits 12345 and exponent 3, so the point follows the fourth; 100 has the
        // one digit 1, padded to three.
        const std::size_t point = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= point) {
            integral = digits + std::string(point - digits.size(), '0');
        } else {
            integral = digits.substr(0, point);
            fraction = digits.substr(point);
        }
    }
    if (fraction.empty()) fraction = "0";
    return sign + integral + "." + fraction;
}

}  // namespace q3al
