#include "reader/tvk_scenenumber.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tvk {

namespace {

constexpr int octal = 8;
constexpr int decimal = 10;
constexpr int hexadecimal = 16;

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Not below `hexadecimal` for a character that is no digit.
int getDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return toLower(c) >= 'a' ? toLower(c) - 'a' + decimal : hexadecimal;
}

char const* skipDigits(char const* text, int base)
{
    while (getDigitValue(*text) < base)
        ++text;
    return text;
}

char const* skipSign(char const* text)
{
    return *text == '+' || *text == '-' ? text + 1 : text;
}

bool startsWithDigits(char const* text, int base)
{
    return getDigitValue(text[*text == '.' ? 1 : 0]) < base;
}

int readSaturated(char const* digits, int base, bool isNegative)
{
    std::int64_t const limit = isNegative ? -std::int64_t{INT_MIN} : INT_MAX;
    std::int64_t magnitude = 0;
    for (; getDigitValue(*digits) < base; ++digits)
        magnitude = std::min(magnitude * base + getDigitValue(*digits), limit);
    return static_cast<int>(isNegative ? -magnitude : magnitude);
}

/// An unsigned real number, taken apart: digits, perhaps a point and more digits, perhaps an exponent.
class Numeral {
public:
    Numeral(char const* digits, int base) : base(base), begin(digits), point(skipDigits(digits, base))
    {
        end = *point == '.' ? skipDigits(point + 1, base) : point;
        if (toLower(*end) != (base == hexadecimal ? 'p' : 'e'))
            return;
        char const* const exponentDigits = skipSign(end + 1);
        if (getDigitValue(*exponentDigits) < decimal) {
            exponent = readSaturated(exponentDigits, decimal, end[1] == '-');
            end = skipDigits(exponentDigits, decimal);
        }
    }

    char const* getEnd() const { return end; }

    float getValue() const
    {
        // Read as a double, so that what is merely out of a float's range rounds to infinity or zero by itself.
        double value = 0.0;
        auto const format = base == hexadecimal ? std::chars_format::hex : std::chars_format::general;
        if (std::from_chars(begin, end, value, format).ec == std::errc::result_out_of_range)
            return isLarge() ? std::numeric_limits<float>::infinity() : 0.0f;
        return static_cast<float>(value);
    }

private:
    /// Tells an overflow from an underflow, by the rough order of magnitude.
    bool isLarge() const
    {
        std::int64_t const digitsBeforePoint = point - (begin + std::strspn(begin, "0."));
        int const exponentPerDigit = base == hexadecimal ? 4 : 1;
        return digitsBeforePoint * exponentPerDigit + exponent > 0;
    }

    int base = decimal;
    char const* begin = nullptr;
    char const* point = nullptr;
    char const* end = nullptr;
    int exponent = 0;
};

} // namespace

SceneNumber readSceneNumber(char const* text)
{
    char const* const sign = text + std::strspn(text, " \t\n\v\f\r");
    char const* digits = skipSign(sign);
    if (!startsWithDigits(digits, decimal))
        return {0.0f, 0, text};

    int integerBase = *digits == '0' ? octal : decimal;
    if (*digits == '0' && toLower(digits[1]) == 'x' && startsWithDigits(digits + 2, hexadecimal)) {
        integerBase = hexadecimal;
        digits += 2;
    }

    bool const isNegative = *sign == '-';
    Numeral const numeral(digits, std::max(integerBase, decimal));
    float const magnitude = numeral.getValue();
    // No reader could use it, as no reader can use "inf".
    if (std::isinf(magnitude))
        return {0.0f, 0, text};
    return {isNegative ? -magnitude : magnitude, readSaturated(digits, integerBase, isNegative), numeral.getEnd()};
}

} // namespace tvk
