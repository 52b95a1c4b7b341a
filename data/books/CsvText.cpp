/*
 * Turns values into the bytes of CSV fields. Text is quoted only when it holds a character that
 * needs it, and numbers, whole numbers and dates take fixed forms that do not follow the machine's
 * locale. number uses std::to_chars for the fewest digits that read back exactly and rewrites its
 * exponent. date builds four-digit years by hand. The functions keep no state.
 */
#include "CsvText.h"

#include <charconv>
#include <cmath>

namespace CsvText {

void appendField(QByteArray &line, QByteArrayView utf8)
{
    // One scan decides whether to quote and stops at the first comma, quote, CR or LF.
    bool quote = false;
    for (const char c : utf8) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        line.append(utf8);
        return;
    }
    line.append('"');
    // Each double quote is written twice, so a"b becomes "a""b".
    for (const char c : utf8) {
        if (c == '"')
            line.append('"');
        line.append(c);
    }
    line.append('"');
}

void appendField(QByteArray &line, const QString &text)
{
    // The QByteArray from toUtf8 lives until the end of the full expression, so the view stays
    // valid for the whole call.
    appendField(line, QByteArrayView(text.toUtf8()));
}

QByteArray number(double v)
{
    if (std::isnan(v))
        return QByteArrayLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QByteArrayLiteral("-INF") : QByteArrayLiteral("INF");
    // Both 0.0 and -0.0 compare equal to 0, so a negative zero is also written "0".
    if (v == 0)
        return QByteArrayLiteral("0");
    // Without a precision, to_chars writes the fewest digits that read back
    // as the same double, in the notation asked for.
    char buf[64];
    const double magnitude = std::fabs(v);
    // The bounds match the header's range: 0.0001 is written fixed as "0.0001", while 0.00009 goes
    // to scientific notation.
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return QByteArray(buf, r.ptr - buf);
    }
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // "1.5e-05" becomes "1.5E-5", "1e+15" becomes "1E15".
    const QByteArrayView text(buf, r.ptr - buf);
    // to_chars writes a lowercase 'e' and a signed exponent. The mantissa before 'e' is kept as it
    // is, and 'E' replaces 'e'.
    const qsizetype e = text.indexOf('e');
    QByteArray out = text.first(e).toByteArray();
    out.append('E');
    qsizetype i = e + 1;
    if (text.at(i) == '-')
        out.append('-');
    if (text.at(i) == '-' || text.at(i) == '+')
        ++i;
    // Leading zeros of the exponent are dropped, but the loop stops one short of the end, so the
    // last digit always stays. For example, "-05" becomes "-5".
    while (i < text.size() - 1 && text.at(i) == '0')
        ++i;
    out.append(text.sliced(i));
    return out;
}

QByteArray integer(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray date(const QDate &d)
{
    if (!d.isValid())
        return QByteArray();
    char buf[16];
    const int y = d.year();
    // Years outside 1..9999 do not fit four digits, so Qt's ISO text is used for them instead.
    if (y < 1 || y > 9999)
        return d.toString(Qt::ISODate).toUtf8();
    const int m = d.month(), day = d.day();
    // Each digit is written directly, padded with zeros: a year 987 in March becomes "0987-03-..".
    buf[0] = char('0' + y / 1000);
    buf[1] = char('0' + y / 100 % 10);
    buf[2] = char('0' + y / 10 % 10);
    buf[3] = char('0' + y % 10);
    buf[4] = '-';
    buf[5] = char('0' + m / 10);
    buf[6] = char('0' + m % 10);
    buf[7] = '-';
    buf[8] = char('0' + day / 10);
    buf[9] = char('0' + day % 10);
    return QByteArray(buf, 10);
}

QString inertText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first character decides; a formula sign later in the text is left as it is.
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        // The single quote goes in front, and the text after it is unchanged.
        return QLatin1Char('\'') + text;
    default:
        return text;
    }
}

} // namespace CsvText
