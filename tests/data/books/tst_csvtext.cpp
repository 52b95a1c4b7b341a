/*
 * Checks the CsvText helpers with data-driven Qt Test slots: each *_data slot lists inputs beside
 * the exact bytes or text expected, and the matching slot fetches one row and compares. The
 * helpers cover four things: CSV quoting with UTF-8 output, a leading apostrophe that keeps
 * formula-like text inert, shortest round-trip number text, and ISO dates. A seeded random sweep
 * then confirms that printed doubles read back to the same value.
 */
#include "CsvText.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// The texts of a CSV file: quoting, and numbers and dates that read back
// exactly whatever the reader's regional settings.
class tst_CsvText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows quote a field for a comma, a quote, LF or a bare CR, while blanks, semicolons and
    // tabs stay bare and an empty text writes nothing. Inner quotes are doubled, so a lone quote
    // becomes four bytes: the opening quote, the doubled pair and the closing quote.
    void fields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("Cash box") << QByteArray("Cash box");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("blanks kept, not quoted") << QStringLiteral(" a ") << QByteArray(" a ");
        QTest::newRow("comma") << QStringLiteral("1,000") << QByteArray("\"1,000\"");
        QTest::newRow("quotes doubled") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("only a quote") << QStringLiteral("\"") << QByteArray("\"\"\"\"");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QByteArray("\"a\r\nb\"");
        QTest::newRow("bare CR") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
        QTest::newRow("semicolon and tab stay bare") << QStringLiteral("a;\tb") << QByteArray("a;\tb");
        QTest::newRow("non-ASCII as UTF-8")
            << QStringLiteral("Gr\u00fc\u00dfe \u65e5\u672c") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac");
        QTest::newRow("right-to-left with a comma")
            << QStringLiteral("\u0645\u0631\u062d\u0628\u0627, \u05e9\u05dc\u05d5\u05dd")
            << QByteArray("\"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\"");
    }
    void fields()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        // Starting from a non-empty line shows that appendField adds exactly the field's bytes
        // after what is there, with no separator of its own.
        QByteArray line("x,");
        CsvText::appendField(line, text);
        QCOMPARE(line, QByteArray("x,") + written);
    }

    // What a spreadsheet would run gets a quote in front; anything else is
    // left as it is.
    void inertText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inert");
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\",\"y\")" << "'=HYPERLINK(\"http://x\",\"y\")";
        QTest::newRow("plus") << "+SUM(A1:A3)" << "'+SUM(A1:A3)";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("at") << "@cmd" << "'@cmd";
        QTest::newRow("tab") << "\t=1" << "'\t=1";
        QTest::newRow("carriage return") << "\r=1" << "'\r=1";
        QTest::newRow("plain") << "Cash box" << "Cash box";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("inside, not first") << "a=b" << "a=b";
        // Only the first character decides. A leading space protects the text, and a text that
        // already starts with an apostrophe gains no second one.
        QTest::newRow("after a space") << " =1" << " =1";
        QTest::newRow("a quote already") << "'=1" << "'=1";
    }
    void inertText()
    {
        QFETCH(QString, text);
        QFETCH(QString, inert);
        QCOMPARE(CsvText::inertText(text), inert);
    }

    // Negative zero prints as plain 0. Fixed notation runs from 0.0001 up to just under 1E15, and
    // outside that an E exponent with no plus sign or padding is used. Digits are the fewest that
    // reproduce the double, so 0.1 stays "0.1" while 0.1 + 0.2 needs 17.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("zero") << 0.0 << QByteArray("0");
        QTest::newRow("negative zero") << -0.0 << QByteArray("0");
        QTest::newRow("whole") << 1500.0 << QByteArray("1500");
        QTest::newRow("negative fraction") << -1234.5 << QByteArray("-1234.5");
        QTest::newRow("0.1") << 0.1 << QByteArray("0.1");
        QTest::newRow("0.1 + 0.2 needs 17 digits") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("smallest fixed") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("1E-5") << 1e-5 << QByteArray("1E-5");
        QTest::newRow("1.5E-5") << 1.5e-5 << QByteArray("1.5E-5");
        QTest::newRow("largest amount below 1E15")
            << std::nextafter(1e15, 0.0) << QByteArray("999999999999999.9");
        QTest::newRow("1E15") << 1e15 << QByteArray("1E15");
        QTest::newRow("-1E21") << -1e21 << QByteArray("-1E21");
        QTest::newRow("0.3 - 0.1 - 0.2") << 0.3 - 0.1 - 0.2 << QByteArray("-2.7755575615628914E-17");
        QTest::newRow("largest double") << DBL_MAX << QByteArray("1.7976931348623157E308");
        QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << QByteArray("5E-324");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("INF");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QByteArray("NAN");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        QCOMPARE(CsvText::number(value), written);
    }

    // Whatever the double, its text reads back bit for bit with the C
    // library's reader, in at most 17 significant digits.
    void numbersReadBackExactly()
    {
        // Seed 15 makes the 100000 values the same on every run, so a failure names a text that
        // can be reproduced.
        QRandomGenerator random(15);
        for (int i = 0; i < 100000; ++i) {
            double v;
            // Even iterations reinterpret 64 random bits as a double, reaching subnormals and huge
            // exponents; infinities and NaNs are skipped because NaN never compares equal. Odd
            // iterations take a whole number from -10^12 to 10^12-1 and divide it by 10 to a power
            // from 0 to 6.
            if (i % 2 == 0) {
                const quint64 bits = random.generate64();
                std::memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v))
                    continue;
            } else {
                // Amounts as people type them: cents and a few decimals.
                v = double(qint64(random.generate64() % 2000000000000ULL) - 1000000000000LL) /
                    std::pow(10.0, double(random.bounded(7)));
            }
            const QByteArray text = CsvText::number(v);
            const double back = std::strtod(text.constData(), nullptr);
            QVERIFY2(back == v || (v == 0 && back == 0), text.constData());
            // Counts mantissa digits from the first non-zero one up to the exponent letter,
            // ignoring sign and point. For example, "0.0001" counts 1 and "0.30000000000000004"
            // counts 17.
            int digits = 0;
            bool leading = true;
            for (const char c : text) {
                if (c == 'E')
                    break;
                if (c >= '1' && c <= '9')
                    leading = false;
                if (c >= '0' && c <= '9' && !leading)
                    ++digits;
            }
            // Trailing zeros of a whole number are not significant digits.
            QVERIFY2(digits <= 17 || !text.contains('.'), text.constData());
        }
    }

    // The rows pin a zero-padded year, month and day across the full four-digit year range, and an
    // invalid date writes an empty field.
    void dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("day and month padded") << QDate(2024, 3, 5) << QByteArray("2024-03-05");
        QTest::newRow("first day") << QDate(1, 1, 1) << QByteArray("0001-01-01");
        QTest::newRow("last day") << QDate(9999, 12, 31) << QByteArray("9999-12-31");
        QTest::newRow("invalid") << QDate() << QByteArray();
    }
    void dates()
    {
        QFETCH(QDate, date);
        QFETCH(QByteArray, written);
        QCOMPARE(CsvText::date(date), written);
    }
};

QTEST_APPLESS_MAIN(tst_CsvText)
#include "tst_csvtext.moc"
