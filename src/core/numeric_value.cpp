#include "core/numeric_value.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

namespace vardock {

namespace {

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of the given base (2, 8 or 16), or -1 when it is none.
int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

// Reads the digits of a &H, &B or &O number from the start of text. The digits are taken as
// a plain unsigned value of any length: &HFFFF is 65535, not -1, and a value beyond 16 bits is
// not wrapped either; the caller range-tests it like any other value. A very long digit string
// simply grows towards infinity.
double radixValue(std::string_view text, int base) {
    double value = 0.0;
    for (char c : text) {
        int digit = digitValue(c, base);
        if (digit < 0) break;
        value = value * base + digit;
    }
    return value;
}

// The &-forms: &H hexadecimal, &B binary, &O or &Q octal, & followed by a digit octal.
// text starts just after the ampersand.
double ampersandValue(std::string_view text) {
    if (text.empty()) return 0.0;
    char kind = text[0];
    if (kind == 'H' || kind == 'h') return hexadecimalValue(text.substr(1));
    if (kind == 'B' || kind == 'b') return radixValue(text.substr(1), 2);
    if (kind == 'O' || kind == 'o' || kind == 'Q' || kind == 'q') return radixValue(text.substr(1), 8);
    if (isDecimalDigit(kind)) return radixValue(text, 8);
    return 0.0;
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDecimalDigit(text[at])) ++at;
    return at;
}

// An optional sign, digits with an optional fraction, and an optional exponent (E, either
// case, with an optional sign and at least one digit). The accepted characters are handed to
// the locale-independent standard conversion; a value beyond the range of a double becomes
// infinity (or 0 when it is too small), never undefined behaviour.
double decimalValue(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::size_t integerStart = at;
    at = skipDigits(text, at);
    std::string_view integerDigits = text.substr(integerStart, at - integerStart);
    std::string_view fractionDigits;
    if (at < text.size() && text[at] == '.') {
        std::size_t fractionStart = at + 1;
        std::size_t fractionEnd = skipDigits(text, fractionStart);
        fractionDigits = text.substr(fractionStart, fractionEnd - fractionStart);
        at = fractionEnd;
    }
    if (integerDigits.empty() && fractionDigits.empty()) return 0.0;

    // The exponent counts only when a digit follows the E and its sign; its size is capped far
    // beyond any double so that no exponent text can overflow the count.
    constexpr long exponentCap = 100000000;
    long exponent = 0;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        std::size_t e = at + 1;
        bool exponentNegative = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            exponentNegative = text[e] == '-';
            ++e;
        }
        if (e < text.size() && isDecimalDigit(text[e])) {
            for (; e < text.size() && isDecimalDigit(text[e]); ++e) {
                if (exponent < exponentCap) exponent = exponent * 10 + (text[e] - '0');
            }
            if (exponentNegative) exponent = -exponent;
        }
    }

    std::string number(integerDigits.empty() ? std::string_view("0") : integerDigits);
    if (!fractionDigits.empty()) {
        number += '.';
        number += fractionDigits;
    }
    number += 'e';
    number += std::to_string(exponent);

    double value = 0.0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal order of the digits (digits before
        // the point after leading zeros, or minus the zeros that open the fraction) plus the
        // exponent tells the two apart.
        long order = 0;
        std::size_t firstNonZero = integerDigits.find_first_not_of('0');
        if (firstNonZero != std::string_view::npos) {
            order = static_cast<long>(integerDigits.size() - firstNonZero);
        } else {
            std::size_t zeros = fractionDigits.find_first_not_of('0');
            order = -static_cast<long>(zeros == std::string_view::npos ? fractionDigits.size() : zeros);
        }
        value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    if (value == 0.0) return 0.0;  // no negative zero
    return negative ? -value : value;
}

} // namespace

double hexadecimalValue(std::string_view digits) { return radixValue(digits, 16); }

double numericValue(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isNumberSpace(text[start])) ++start;
    text.remove_prefix(start);
    if (!text.empty() && text[0] == '&') return ampersandValue(text.substr(1));
    return decimalValue(text);
}

} // namespace vardock
