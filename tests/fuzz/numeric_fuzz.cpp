// Feeds arbitrary text to numericValue and its results to toInt16/toInt32.
// Besides arbitrary text (the input read as UTF-16 and as UTF-8), each input
// also spells a well-formed decimal number, which glibc's strtod reads as an
// independent reference.

#include "settings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

void check(bool ok, const char* what, const QString& text)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s, text \"%s\"\n", what, qUtf8Printable(text));
        std::abort();
    }
}

// Same value, and the same sign for zeros.
bool identical(double a, double b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// The hardware's own rounding, to nearest with halves to even (the default
// mode), as the reference for the spelled-out rounding.
template <typename Int> void checkWholeNumber(double value, Int (*convert)(double), const QString& text)
{
    const bool fits = std::isfinite(value) && std::nearbyint(value) >= std::numeric_limits<Int>::min()
        && std::nearbyint(value) <= std::numeric_limits<Int>::max();
    try {
        const Int whole = convert(value);
        check(fits, "a value out of range converted", text);
        check(std::fabs(whole - value) <= 0.5, "converted more than a half away", text);
        check(whole == std::nearbyint(value), "not rounded to nearest, halves to even", text);
    } catch (const std::out_of_range&) {
        check(!fits, "a value in range was refused", text);
    }
}

void checkText(const QString& text, const QString& tail)
{
    const double value = numericValue(text);
    check(!std::isnan(value), "read as NaN", text);
    checkWholeNumber<qint16>(value, toInt16, text);
    checkWholeNumber<qint32>(value, toInt32, text);

    QString withoutBlanks = text;
    withoutBlanks.remove(u' ').remove(u'\t').remove(u'\n').remove(u'\r');
    check(identical(numericValue(withoutBlanks), value), "blanks changed the value", text);

    // 'x' cannot continue any number, so nothing after it counts.
    check(identical(numericValue(text + QStringLiteral("x") + tail), value), "text after the number changed it", text);

    const QChar lead = withoutBlanks.isEmpty() ? QChar() : withoutBlanks.front();
    if (lead != u'+' && lead != u'-' && lead != u'&') {
        check(numericValue(QStringLiteral("-") + text) == -value, "a minus sign did more than negate", text);
    }
}

std::string digits(FuzzedDataProvider& in, std::size_t maxCount)
{
    std::string out(in.ConsumeIntegralInRange<std::size_t>(0, maxCount), '0');
    for (char& c : out)
        c = static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9));
    return out;
}

// [sign] digits [. digits] [e|E|d|D [sign] digits]: long runs of digits and
// long exponents reach overflow, underflow and subnormals.
void checkDecimal(FuzzedDataProvider& in)
{
    std::string number;
    const int sign = in.ConsumeIntegralInRange(0, 2);
    if (sign > 0)
        number += sign == 1 ? '+' : '-';
    number += std::string(in.ConsumeIntegralInRange<std::size_t>(0, 400), '0');
    number += digits(in, 30);
    if (in.ConsumeBool())
        number += '.' + std::string(in.ConsumeIntegralInRange<std::size_t>(0, 400), '0') + digits(in, 30);
    const std::size_t mantissaEnd = number.size();
    if (in.ConsumeBool()) {
        number += "eEdD"[in.ConsumeIntegralInRange(0, 3)];
        const int exponentSign = in.ConsumeIntegralInRange(0, 2);
        if (exponentSign > 0)
            number += exponentSign == 1 ? '+' : '-';
        number += digits(in, in.ConsumeBool() ? 4 : 30);
    }
    if (number.find_first_of("0123456789") >= mantissaEnd)
        return; // no mantissa digits: not a number
    const QString text = QString::fromStdString(number);

    std::string reference = number;
    for (char& c : reference) {
        if (c == 'd' || c == 'D')
            c = 'e';
    }
    check(identical(numericValue(text), std::strtod(reference.c_str(), nullptr)), "differs from strtod", text);

    if (number.find_first_of(".eEdD") == std::string::npos) {
        // Plain digits: the integer itself, correctly rounded to a double.
        const bool negative = number.front() == '-';
        std::string integer = number.substr(sign > 0 ? 1 : 0);
        integer.erase(0, qMin(integer.find_first_not_of('0'), integer.size()));
        if (integer.size() <= 19) {
            const double magnitude = static_cast<double>(std::strtoull(integer.c_str(), nullptr, 10));
            check(identical(numericValue(text), negative ? -magnitude : magnitude), "plain digits misread", text);
        }
    }
}

void checkRadix(FuzzedDataProvider& in)
{
    const std::uint64_t number = in.ConsumeIntegral<std::uint64_t>();
    const bool hex = in.ConsumeBool();
    const QString text = (hex ? QStringLiteral("&H") : QStringLiteral("&O")) + QString::number(number, hex ? 16 : 8);
    check(numericValue(text) == static_cast<double>(number), "a radix number misread", text);
}

void checkRoundTrip(FuzzedDataProvider& in)
{
    double number = 0;
    const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
    std::memcpy(&number, &bits, sizeof number);
    if (!std::isfinite(number))
        return;
    const QString text = QString::number(number, 'g', 17);
    // == as the spelling of -0 may lose its sign.
    check(numericValue(text) == number, "exact spelling misread", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString utf16 = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), static_cast<qsizetype>(size / 2));
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkText(utf16, utf8);
    checkText(utf8, utf16);

    FuzzedDataProvider in(data, size);
    checkDecimal(in);
    checkRadix(in);
    checkRoundTrip(in);
    return 0;
}
