/*
 * Checks that text a user types or pastes into the Total, Id and DocDate fields, and text given to
 * a filter or a local SQL statement, is either refused with the expected message or stored exactly
 * as the parser read it. init and cleanup frame every test: they set global day-first format
 * settings, fix the clock to Today, build a TestAlias holding one Sales record and create the data
 * module DM over it, then undo all of this in reverse order. The table-driven tests go through
 * assign or the filter path and read the result back with SQL. The fuzz tests feed seeded random
 * text from TextGenerator to the FieldText parsers, TFilterExpr::parse and TLocalSql::prepare
 * under every entry of settingsMatrix, with fuzz() limiting each run by round count and by time.
 * The last test drives a bound TDBEdit in a real window through keys and the clipboard.
 */
#include "Clock.h"
#include "DMUnit.h"
#include "EngineCatalog.h"
#include "FieldText.h"
#include "FilterExpr.h"
#include "FormatSettings.h"
#include "LocalSql.h"
#include "TDBEdit.h"
#include "TDataSource.h"
#include "TDateField.h"
#include "TField.h"
#include "TFloatField.h"
#include "TIntegerField.h"
#include "TTable.h"
#include "TestAlias.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <limits>

// Whatever a user can type or paste into a number, integer or date, and
// whatever text reaches a filter or a local SQL statement, either gives the
// field's message or a value, and a value is stored exactly as it was read:
// never a crash, an exception of another kind, NaN, infinity or a value that
// differs from what the parse gave.

namespace {

// The fixed "today" that init hands to Clock and that the parsers get directly. Two-digit years
// and dates written without a year are resolved against it, which is why the "day and month" row
// expects its year.
const QDate Today(2024, 3, 13);

// Builds settings from the default TFormatSettings with only the decimal separator, the date
// separator and the short date format replaced.
TFormatSettings settings(QChar decimalSeparator, QChar dateSeparator, const QString &shortDateFormat)
{
    TFormatSettings fs;
    fs.DecimalSeparator = decimalSeparator;
    fs.DateSeparator = dateSeparator;
    fs.ShortDateFormat = shortDateFormat;
    return fs;
}

// The settings the fields run under in the table of nasty cases.
TFormatSettings dayFirst()
{
    // Day-first with a dot for decimals, so in the case table "1/2/2024" reads as the 1st of
    // February and "1,000" has no decimal meaning.
    return settings(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"));
}

// The settings matrix the parsers are fuzzed under.
QList<TFormatSettings> settingsMatrix()
{
    // Five combinations: the defaults; day-first; a comma as the decimal separator with a
    // two-digit year format; year first with a dash as separator; and a comma decimal with a blank
    // date separator and single-letter day and month.
    return {
        TFormatSettings(),
        dayFirst(),
        settings(QLatin1Char(','), QLatin1Char('.'), QStringLiteral("dd/mm/yy")),
        settings(QLatin1Char('.'), QLatin1Char('-'), QStringLiteral("yyyy/mm/dd")),
        settings(QLatin1Char(','), QLatin1Char(' '), QStringLiteral("d/m/yyyy")),
    };
}

// What one field is expected to do with a text: refuse it (an invalid
// QVariant) or store this value.
const QVariant Refused;

// Turns a u"" literal into a QString, so that non-ASCII characters and controls can be written as
// escapes in the case tables.
QString utf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Returns the UTF-8 piece concatenated times times. For example, repeated("(", 3) gives "(((" and
// repeated("1", 10000) gives a 10,000-character text.
QString repeated(const char *piece, int times)
{
    return QString::fromUtf8(piece).repeated(times);
}

// Random texts for the parsers: mostly what numbers and dates are made of,
// with blanks, controls and a few characters from other scripts mixed in.
class TextGenerator
{
public:
    // The fixed seed makes QRandomGenerator give the same sequence on every run, so a text
    // reported by a failure comes back again on the next run.
    explicit TextGenerator(quint32 seed) : m_random(seed) {}

    // Characters in common are listed repeatedly to weight the draw. Digits fill 40 of its 58
    // places, so most texts are digit-heavy with signs, separators, exponents and blanks between
    // them.
    QChar character()
    {
        static const QString common = QStringLiteral("0123456789012345678901234567890123456789+-+-.,.,//--eEeE  ");
        static const QString rare = QStringLiteral("xX_#'\"()=<>;:") + QChar(0) + QChar(u'\t') + QChar(u'\n')
                                    + QChar(0x1b) + QChar(0x7f) + QChar(0x200f) + QChar(0x0661) + QChar(0xff11)
                                    + QChar(0x00a0) + QChar(0xd83d) + QChar(0xfeff);
        // One draw in eight comes from rare: NUL, tab, newline, escape, DEL, a right-to-left mark,
        // an Arabic-Indic and a full-width digit, a no-break space, a lone high surrogate and a
        // byte-order mark.
        if (m_random.bounded(8) == 0)
            return rare.at(m_random.bounded(int(rare.size())));
        return common.at(m_random.bounded(int(common.size())));
    }

    QString text(int maxLength)
    {
        // bounded(n) returns 0 to n-1, so length runs from 0 to maxLength inclusive, and the empty
        // text is one of the cases.
        const int length = m_random.bounded(maxLength + 1);
        QString s;
        s.reserve(length);
        for (int i = 0; i < length; ++i)
            s += character();
        return s;
    }

    // A text made of the pieces filters and statements are built from, with
    // random characters and literals between them.
    QString pieces(const QStringList &words, int maxPieces)
    {
        // Each piece is a literal in quotes in one case out of four, up to three random characters
        // in one case out of four, or a word from the list in the other two.
        const int count = m_random.bounded(maxPieces + 1);
        QString s;
        for (int i = 0; i < count; ++i) {
            switch (m_random.bounded(4)) {
            case 0:
                // One literal in ten is left without its closing quote, so unterminated strings
                // reach the parsers too.
                s += QLatin1Char('\'') + text(12) + (m_random.bounded(10) ? QStringLiteral("'") : QString());
                break;
            case 1:
                s += text(3);
                break;
            default:
                s += words.at(m_random.bounded(int(words.size())));
                break;
            }
            // A blank follows a piece two times in three. Otherwise the pieces run together, for
            // example "Total>" or "''AND".
            if (m_random.bounded(3))
                s += QLatin1Char(' ');
        }
        return s;
    }

    // Lets the fuzz targets draw their own lengths from the same seeded sequence, which keeps each
    // run reproducible.
    int bounded(int n) { return m_random.bounded(n); }

private:
    QRandomGenerator m_random;
};

// Each fuzz target runs a bounded number of rounds and stops early after a
// few seconds, so that a slow (sanitized) build stays quick. The clock only
// ends the loop; the count is reported, never checked.
constexpr int FuzzRounds = 200000;
constexpr qint64 FuzzMilliseconds = 3000;

// Runs round until FuzzRounds rounds have passed or FuzzMilliseconds have elapsed, whichever comes
// first.
template<typename Round>
void fuzz(const char *target, Round round)
{
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    while (rounds < FuzzRounds && timer.elapsed() < FuzzMilliseconds) {
        round();
        // A failed QVERIFY inside round only returns from the lambda, so the loop has to ask QTest
        // whether the test failed. Without this check, one broken invariant would keep failing for
        // thousands of rounds.
        if (QTest::currentTestFailed())
            return;
        ++rounds;
    }
    // The count is only logged. A slow build may run far fewer rounds without failing.
    qInfo("%s: %d rounds", target, rounds);
}

// Reports the text that broke an invariant in a form that survives controls.
QByteArray shown(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += QByteArray("\\u") + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

// A parsed float shown as the program shows it and read again is the same
// value to 15 significant digits, and shows the same again.
bool roundTripsAsShown(double value, const TFormatSettings &fs)
{
    // Formats the value with the program's general format, parses it back and formats the result
    // again. The text must stay the same, so formatting has to be stable after a single round
    // trip.
    const QString text = FieldText::formatGeneral(value, fs);
    const std::optional<double> again = FieldText::parseFloat(text, fs);
    if (!again)
        return false;
    // The relative tolerance is 1e-14 of the value. For 0.0 the bound is zero, so a zero must come
    // back exactly.
    return std::abs(*again - value) <= 1e-14 * std::abs(value) && FieldText::formatGeneral(*again, fs) == text;
}

// The dates whose written form names them unambiguously: any date with a
// four-digit year, and with a two-digit year those in the hundred years the
// reader places such a year in.
bool dateIsWrittenUnambiguously(const QDate &date, const TFormatSettings &fs, const QDate &today)
{
    if (fs.ShortDateFormat.contains(QLatin1String(")yyy"), Qt::CaseInsensitive))
        return true;
    // With a two-digit year, only the hundred years from 50 before today's year to 49 after it
    // qualify. For a today in 2024 that is 1974 through 2073.
    return date.year() >= today.year() - 50 && date.year() <= today.year() + 49;
}

// The Sales columns the filter parser resolves, as a table resolves them.
std::optional<TFilterExpr::Column> salesColumn(const QString &name)
{
    // Looks the name up in the engine catalogue's Sales table. A name with no column there, such
    // as "Nobody" in the fuzz words, gives nullopt.
    if (const TColumnDef *c = EngineCatalog::find(QStringLiteral("Sales"))->column(name))
        return TFilterExpr::Column{c->name, c->type};
    return std::nullopt;
}

} // namespace

// Each test function runs against its own fixture from init: one Sales row with Id 7, and DM
// opened over that database.
class tst_BadInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAlias> m_alias;

    // Reads the named column of the only Sales row straight from the database. This bypasses the
    // field, so the test sees what the post actually wrote.
    QVariant stored(const QString &column) const
    {
        return m_alias->scalar(QStringLiteral("SELECT \"%1\" FROM Sales").arg(column));
    }
    // Filters and statements carry DROP TABLE text. This asks SQLite's own catalogue whether Sales
    // still exists after them.
    bool salesTableExists() const
    {
        return m_alias->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Sales'"))
                   .toInt()
               == 1;
    }

    // Assigns the text to the field of the one sales record and checks the
    // outcome: the field's message with the value unchanged, or exactly the
    // expected value in the database after the post.
    void assign(TField *field, const QString &text, const QVariant &expected, const QString &message);

private Q_SLOTS:
    void init()
    {
        // FormatSettings() is assigned to here, so it yields the global settings the fields parse
        // with. cleanup resets them to the defaults, so no test leaks its settings into the next
        // one.
        FormatSettings() = dayFirst();
        Clock::setTodaySource([] { return Today; });
        // The alias and its row are in place before DM is created, so the data module opens over a
        // database that already holds the record.
        m_alias = std::make_unique<TestAlias>();
        m_alias->exec(QStringLiteral("INSERT INTO Sales (Id, DocDate, Customer, Total) "
                                     "VALUES (7, '2024-03-01', 'Ann', 12.5)"));
        // Created after the clock and settings are fixed, so DM sees them from the start.
        QVERIFY_DB(DM = new TDM());
    }
    void cleanup()
    {
        // Deletes the data module before the alias is reset, the reverse of the order in init.
        delete DM;
        DM = nullptr;
        m_alias.reset();
        Clock::setTodaySource({});
        FormatSettings() = TFormatSettings();
    }

    void nastyTextInFields_data();
    void nastyTextInFields();
    void hostileFilters_data();
    void hostileFilters();
    void fuzzParseFloat();
    void fuzzParseInteger();
    void fuzzParseDate();
    void fuzzFilterExpr();
    void fuzzLocalSql();
    void boundBoxesTakeNastyText_data();
    void boundBoxesTakeNastyText();
};

// Either outcome must be the only one. Refusing means the exact message and an unchanged value.
// Acceptance means no exception, then a successful post and the expected value stored.
void tst_BadInput::assign(TField *field, const QString &text, const QVariant &expected, const QString &message)
{
    QVERIFY_DB(DM->SalesTable->Edit());
    const QVariant before = field->Value();
    QString raised;
    // Only EDatabaseError is caught. Any other exception escapes to QtTest and fails the row.
    try {
        field->setAsString(text);
    } catch (const EDatabaseError &e) {
        raised = e.message();
    }
    // An invalid expected value stands for Refused. The edit is then cancelled, so the next assign
    // starts from the unchanged record.
    if (!expected.isValid()) {
        QCOMPARE(raised, message);
        QCOMPARE(field->Value(), before);
        DM->SalesTable->Cancel();
        return;
    }
    QCOMPARE(raised, QString());
    QVERIFY_DB(DM->SalesTable->Post());
    const QVariant actual = stored(field->FieldName());
    switch (field->DataType()) {
    case TFieldType::Float:
        // Checks SQLite's storage class as well as the value, so a number stored as text or as an
        // integer would fail even if it compared equal.
        QCOMPARE(m_alias->scalar(QStringLiteral("SELECT typeof(Total) FROM Sales")).toString(), QStringLiteral("real"));
        QVERIFY(std::isfinite(actual.toDouble()));
        // The stored double has to equal the parsed one exactly. For example, 999999999999999.9
        // must survive the post without being rounded.
        QCOMPARE(actual.toDouble(), expected.toDouble()); // exactly, not fuzzily
        break;
    case TFieldType::Integer:
        QCOMPARE(actual.toLongLong(), expected.toLongLong());
        break;
    case TFieldType::Date:
        // Dates are compared as ISO text ("2024-02-01"), the form the fixture's own insert uses
        // for DocDate.
        QCOMPARE(actual.toString(), expected.toDate().toString(Qt::ISODate));
        break;
    default:
        QFAIL("not a field of the table of nasty cases");
    }
}

void tst_BadInput::nastyTextInFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("asFloat");
    QTest::addColumn<QVariant>("asInteger");
    QTest::addColumn<QVariant>("asDate");

    // Each row gives, in order, the outcome for the Total float field, the Id integer field and
    // the DocDate field. Refused in a column means that field must raise its message.
    const auto row = [](const char *name, const QString &text, const QVariant &f, const QVariant &i, const QVariant &d) {
        QTest::newRow(name) << text << f << i << d;
    };
    const auto refusedEverywhere = [&row](const char *name, const QString &text) {
        row(name, text, Refused, Refused, Refused);
    };
    // Forty digits lie far beyond both the 32-bit range of Id and the amount limit of Total.
    const QString fortyDigits = QStringLiteral("1234567890123456789012345678901234567890");

    refusedEverywhere("largest decimal exponent", utf16(u"1E308"));
    // Amounts stay below 1E15, so that no sum of them ever overflows.
    row("largest amount", utf16(u"999999999999999.9"), 999999999999999.9, Refused, Refused);
    // Amounts must stay below 1E15, so the smallest value at the limit is already refused, even
    // though it is a finite double.
    refusedEverywhere("smallest amount too large", utf16(u"1E15"));
    refusedEverywhere("negative amount too large", utf16(u"-1000000000000000"));
    refusedEverywhere("exponent past the largest double", utf16(u"1E309"));
    refusedEverywhere("negative value past the largest double", utf16(u"-1E400"));
    // Underflow is accepted and stored as zero, unlike overflow, which is refused.
    row("too small to represent reads as zero", utf16(u"1e-400"), 0.0, Refused, Refused);
    row("smallest subnormal", utf16(u"4.9406564584124654E-324"), std::numeric_limits<double>::denorm_min(), Refused,
        Refused);
    // The text has 403 characters. Its exponent is far below the smallest double, so the value
    // underflows to 0.0.
    row("exponent of a million digits saturates", utf16(u"1e-") + repeated("9", 400), 0.0, Refused, Refused);
    refusedEverywhere("nan", utf16(u"nan"));
    refusedEverywhere("NaN", utf16(u"NaN"));
    refusedEverywhere("inf", utf16(u"inf"));
    refusedEverywhere("-Infinity", utf16(u"-Infinity"));
    refusedEverywhere("1.#INF", utf16(u"1.#INF"));
    refusedEverywhere("1.#QNAN", utf16(u"1.#QNAN"));
    refusedEverywhere("forty-digit integer", fortyDigits);
    refusedEverywhere("negative forty-digit integer", utf16(u"-") + fortyDigits);
    // Id holds only 32-bit values, so the next two rows fail there, while Total takes them as
    // doubles.
    row("largest 32-bit integer", utf16(u"2147483647"), 2147483647.0, 2147483647, Refused);
    row("one past the largest 32-bit integer", utf16(u"2147483648"), 2147483648.0, Refused, Refused);
    row("smallest 32-bit integer", utf16(u"-2147483648"), -2147483648.0, qint64(-2147483648LL), Refused);
    row("one below the smallest 32-bit integer", utf16(u"-2147483649"), -2147483649.0, Refused, Refused);
    refusedEverywhere("NUL inside digits", utf16(u"1") + QString(QChar(0)) + utf16(u"2"));
    refusedEverywhere("NUL after digits", utf16(u"12") + QString(QChar(0)));
    refusedEverywhere("NUL inside a date", utf16(u"1/2") + QString(QChar(0)) + utf16(u"/2024"));
    refusedEverywhere("tab before digits", utf16(u"\t12"));
    refusedEverywhere("newline after digits", utf16(u"12\n"));
    refusedEverywhere("newline after a date", utf16(u"1/2/2024\n"));
    refusedEverywhere("escape inside digits", utf16(u"1\x1b" u"2"));
    refusedEverywhere("DEL after digits", utf16(u"12\x7f"));
    refusedEverywhere("right-to-left mark before digits", utf16(u"\u200f12"));
    refusedEverywhere("right-to-left mark after a date", utf16(u"1/2/2024\u200f"));
    refusedEverywhere("left-to-right embedding around digits", utf16(u"\u202a12\u202c"));
    refusedEverywhere("Arabic-Indic digits", utf16(u"\u0661\u0662\u0663"));
    refusedEverywhere("Arabic-Indic date", utf16(u"\u0661/\u0662/\u0662\u0660\u0662\u0664"));
    refusedEverywhere("full-width digits", utf16(u"\uff11\uff12\uff13"));
    refusedEverywhere("no-break space before digits", utf16(u"\u00a012"));
    // (built from a QChar: reading UTF-16 text drops a leading byte-order mark)
    refusedEverywhere("byte-order mark before digits", QString(QChar(0xfeff)) + utf16(u"12"));
    refusedEverywhere("lone surrogate", utf16(u"1") + QString(QChar(0xd83d)));
    refusedEverywhere("hexadecimal", utf16(u"0x10"));
    refusedEverywhere("digit group underscore", utf16(u"1_000"));
    refusedEverywhere("digit group comma", utf16(u"1,000"));
    refusedEverywhere("two decimal separators", utf16(u"1.2.3"));
    refusedEverywhere("separator alone", utf16(u"."));
    refusedEverywhere("sign alone", utf16(u"-"));
    refusedEverywhere("two signs", utf16(u"+-1"));
    refusedEverywhere("exponent without digits", utf16(u"1e"));
    refusedEverywhere("exponent without mantissa", utf16(u"e5"));
    refusedEverywhere("blanks only", utf16(u"   "));
    row("leading separator", utf16(u".5"), 0.5, Refused, Refused);
    row("trailing separator", utf16(u"5."), 5.0, Refused, Refused);
    row("blanks around", utf16(u"  12  "), 12.0, Refused, Refused);
    row("leading blanks", utf16(u"  -12"), -12.0, -12, Refused);
    row("negative zero", utf16(u"-0"), 0.0, 0, Refused);
    row("date", utf16(u"1/2/2024"), Refused, Refused, QDate(2024, 2, 1));
    // One trailing separator after the year is tolerated. The next row shows that two are not.
    row("date with a trailing separator", utf16(u"1/2/2024/"), Refused, Refused, QDate(2024, 2, 1));
    refusedEverywhere("date with two trailing separators", utf16(u"1/2/2024//"));
    refusedEverywhere("date with a leading separator", utf16(u"/1/2/2024"));
    // With no year given, the year of Today is used.
    row("day and month", utf16(u"1/2/"), Refused, Refused, QDate(2024, 2, 1));
    refusedEverywhere("no such day", utf16(u"30/2/2024"));
    refusedEverywhere("year 0", utf16(u"1/1/0000"));
    refusedEverywhere("year 10000", utf16(u"1/1/10000"));
    row("year 1", utf16(u"1/1/0001"), Refused, Refused, QDate(1, 1, 1));
    row("year 9999", utf16(u"31/12/9999"), Refused, Refused, QDate(9999, 12, 31));
    // A day with twenty digits must be refused, not wrapped around into a small day.
    refusedEverywhere("huge day", utf16(u"99999999999999999999/1/2024"));
    refusedEverywhere("10,000 ones", repeated("1", 10000));
    // Leading zeros of any length still read as zero for both numbers. The date field refuses the
    // text.
    row("10,000 zeros", repeated("0", 10000), 0.0, 0, Refused);
    // 0. followed by 9,998 threes makes a 10,000-character text. It must parse to the same double
    // as 1.0/3, compared exactly.
    row("10,000-digit fraction", utf16(u"0.") + repeated("3", 9998), 1.0 / 3, Refused, Refused);
    // 4 + 9,996 + 4 characters. The year's leading zeros are dropped, so the year is 2024.
    row("date with a 10,000-digit year of leading zeros", utf16(u"1/1/") + repeated("0", 9996) + utf16(u"2024"), Refused, Refused,
        QDate(2024, 1, 1));
    refusedEverywhere("10,000 separators", repeated("/", 10000));
    // 23 characters repeated 435 times, about 10,000 characters with newlines inside, which every
    // field must refuse.
    refusedEverywhere("10,000 characters of a pasted page", repeated("Total 12.5 on 1/2/2024\n", 435));
}

void tst_BadInput::nastyTextInFields()
{
    QFETCH(QString, text);
    QFETCH(QVariant, asFloat);
    QFETCH(QVariant, asInteger);
    QFETCH(QVariant, asDate);

    TField *total = DM->SalesTableTotal;
    TField *id = DM->SalesTableId;
    TField *date = DM->SalesTableDocDate;
    // The messages name each field by its display label, which for Id is "Invoice ID", and quote
    // the whole text.
    assign(total, text, asFloat,
           QStringLiteral("'%1' is not a valid floating point value for field 'Total'").arg(text));
    // assign may fail while the table is still in edit. Stopping here keeps the later fields from
    // running on a table left in that state.
    if (QTest::currentTestFailed())
        return;
    assign(id, text, asInteger, QStringLiteral("'%1' is not a valid integer value for field 'Invoice ID'").arg(text));
    if (QTest::currentTestFailed())
        return;
    assign(date, text, asDate, QStringLiteral("'%1' is not a valid date").arg(text));
    if (QTest::currentTestFailed())
        return;

    // What a field accepted is exactly what the parse gives.
    if (asFloat.isValid())
        QCOMPARE(FieldText::parseFloat(text, FormatSettings()), std::optional<double>(asFloat.toDouble()));
    // asInteger may hold a qint64 (see the smallest 32-bit row). toInt() keeps that value, since
    // it fits in 32 bits.
    if (asInteger.isValid())
        QCOMPARE(FieldText::parseInteger(text), std::optional<qint32>(asInteger.toInt()));
}

void tst_BadInput::hostileFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("applies");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks and controls") << utf16(u" \t\n ") << true;
    QTest::newRow("quotes only") << utf16(u"''''") << false;
    QTest::newRow("unterminated quote") << utf16(u"Customer = 'Ann") << false;
    // The doubled quote is an escaped quote, so the literal is "'); DROP TABLE Sales; --" and the
    // whole filter is one valid comparison.
    QTest::newRow("injection in a literal") << utf16(u"Customer = '''); DROP TABLE Sales; --'") << true;
    // The literal ends after Ann, and the unmatched ")" that follows makes the filter fail.
    QTest::newRow("injection after a literal") << utf16(u"Customer = 'Ann'); DROP TABLE Sales; --") << false;
    QTest::newRow("injection as a field") << utf16(u"Sales; DROP TABLE Sales = 1") << false;
    QTest::newRow("quoted quote") << utf16(u"Customer = 'O''Brien'") << true;
    QTest::newRow("huge date") << utf16(u"DocDate >= '99/99/99999999999999999999'") << false;
    QTest::newRow("last date") << utf16(u"DocDate <= '31/12/9999'") << true;
    QTest::newRow("date as a 10,000-digit number") << utf16(u"DocDate = ") + repeated("9", 10000) << false;
    QTest::newRow("huge exponent") << utf16(u"Total > 1E400") << false;
    QTest::newRow("nan") << utf16(u"Total <> nan") << false;
    QTest::newRow("integer too large") << utf16(u"Id = 99999999999") << false;
    QTest::newRow("open parenthesis") << utf16(u"(Total > 1") << false;
    QTest::newRow("close parenthesis") << utf16(u"Total > 1)") << false;
    QTest::newRow("parentheses only") << utf16(u"()") << false;
    QTest::newRow("nested 32 deep") << repeated("(", 32) + utf16(u"Total > 1") + repeated(")", 32) << true;
    // Groups may nest 32 deep and no deeper, since 33 levels are refused.
    QTest::newRow("nested 33 deep") << repeated("(", 33) + utf16(u"Total > 1") + repeated(")", 33) << false;
    QTest::newRow("nested 5,000 deep") << repeated("(", 5000) + utf16(u"Total > 1") + repeated(")", 5000) << false;
    QTest::newRow("100,000 open parentheses") << repeated("(", 100000) << false;
    QTest::newRow("32 NOTs") << repeated("NOT ", 32) + utf16(u"Total > 1") << true;
    // Sixteen NOTs each opening a group are accepted, like 32 bare NOTs. 100,000 NOTs are refused.
    QTest::newRow("NOTs and groups 32 deep") << repeated("NOT (", 16) + utf16(u"Total > 1") + repeated(")", 16) << true;
    QTest::newRow("100,000 NOTs") << repeated("NOT ", 100000) + utf16(u"Total > 1") << false;
    // A chain of 2,001 comparisons must be refused with a message and not evaluated.
    QTest::newRow("2,000 ANDs") << repeated("Total > 1 AND ", 2000) + utf16(u"Total > 1") << false;
    // A NUL inside a literal is just another character of the value, so the filter applies.
    QTest::newRow("NUL in a literal") << utf16(u"Customer = 'A") + QString(QChar(0)) + utf16(u"'") << true;
    QTest::newRow("right-to-left field name") << utf16(u"\u0627\u0644\u0645\u062c\u0645\u0648\u0639 = 1") << false;
}

void tst_BadInput::hostileFilters()
{
    QFETCH(QString, filter);
    QFETCH(bool, applies);

    bool raised = false;
    try {
        // Setting the filter and then walking every record makes the filter get both parsed and
        // run. An error raised at either stage counts as refused.
        DM->SalesTable->setFilter(filter);
        DM->SalesTable->setFiltered(true);
        DM->SalesTable->First();
        while (!DM->SalesTable->Eof())
            DM->SalesTable->Next();
    } catch (const EDatabaseError &e) {
        raised = true;
        // A refused filter must still say why.
        QVERIFY2(!e.message().isEmpty(), "an error without a message");
    }
    QCOMPARE(!raised, applies);
    // Whether the filter applied or not, the table and its single row must still be there, which
    // shows no literal text was executed as SQL.
    QVERIFY(salesTableExists());
    QCOMPARE(m_alias->scalar(QStringLiteral("SELECT count(*) FROM Sales")).toInt(), 1);
}

void tst_BadInput::fuzzParseFloat()
{
    TextGenerator gen(0x5eed0001);
    const QList<TFormatSettings> matrix = settingsMatrix();
    fuzz("parseFloat", [&] {
        // Nineteen rounds in twenty draw a text of up to 24 characters. The rest draw up to 400,
        // to reach long inputs.
        const QString text = gen.text(gen.bounded(20) ? 24 : 400);
        for (const TFormatSettings &fs : matrix) {
            const std::optional<double> v = FieldText::parseFloat(text, fs);
            if (!v)
                continue;
            // Any accepted value must be finite and must read back the same after being shown,
            // under each of the settings.
            QVERIFY2(std::isfinite(*v), shown(text));
            QVERIFY2(roundTripsAsShown(*v, fs), shown(text));
        }
    });
}

void tst_BadInput::fuzzParseInteger()
{
    TextGenerator gen(0x5eed0002);
    fuzz("parseInteger", [&] {
        const QString text = gen.text(gen.bounded(20) ? 16 : 400);
        const std::optional<qint32> v = FieldText::parseInteger(text);
        if (!v)
            return;
        // Printing an accepted integer with QString::number and parsing it again must give the
        // same value.
        QVERIFY2(FieldText::parseInteger(QString::number(*v)) == v, shown(text));
        // An integer is a number too, of the same value.
        QVERIFY2(FieldText::parseFloat(text, TFormatSettings()) == std::optional<double>(*v), shown(text));
    });
}

void tst_BadInput::fuzzParseDate()
{
    TextGenerator gen(0x5eed0003);
    const QList<TFormatSettings> matrix = settingsMatrix();
    // The earliest and the latest representable dates serve as "today", so that two-digit years
    // and missing years are resolved at both ends of the range.
    const QDate todays[] = {Today, QDate(1, 1, 1), QDate(9999, 12, 31), QDate(2049, 12, 31)};
    fuzz("parseDate", [&] {
        const QString text = gen.text(gen.bounded(20) ? 16 : 400);
        for (const TFormatSettings &fs : matrix) {
            for (const QDate &today : todays) {
                const std::optional<QDate> d = FieldText::parseDate(text, fs, today);
                if (!d)
                    continue;
                // An accepted date must be valid and within years 1 to 9999, whatever today is.
                QVERIFY2(d->isValid() && d->year() >= 1 && d->year() <= 9999, shown(text));
                // A date written with a two-digit year outside its hundred-year window would read
                // back as another year, so only dates that pass this check are round-tripped.
                if (!dateIsWrittenUnambiguously(*d, fs, today))
                    continue;
                const QString written = FieldText::formatDate(*d, fs);
                QVERIFY2(FieldText::parseDate(written, fs, today) == d, shown(text + utf16(u" -> ") + written));
            }
        }
    });
}

void tst_BadInput::fuzzFilterExpr()
{
    TextGenerator gen(0x5eed0004);
    const QList<TFormatSettings> matrix = settingsMatrix();
    const QStringList words = {
        QStringLiteral("Total"), QStringLiteral("DocDate"), QStringLiteral("Id"),  QStringLiteral("Customer"),
        QStringLiteral("Nobody"), QStringLiteral("AND"),    QStringLiteral("or"),  QStringLiteral("NOT"),
        QStringLiteral("("),      QStringLiteral(")"),      QStringLiteral("="),   QStringLiteral("<>"),
        QStringLiteral("<="),     QStringLiteral(">"),      QStringLiteral("'1/2/2024'"), QStringLiteral("12.5"),
        QStringLiteral("''"),     QStringLiteral(";"),      QStringLiteral("--"),
    };
    // Every condition the parser gives must be valid SQL over the table.
    QSqlQuery query(m_alias->fixture());
    int i = 0;
    fuzz("TFilterExpr::parse", [&] {
        const QString text = gen.pieces(words, 10);
        // Each round takes the next settings in turn, so the rounds cycle through all five
        // combinations.
        const TFormatSettings &fs = matrix.at(i++ % matrix.size());
        TFilterExpr expr;
        try {
            // salesColumn stands in for the table's column lookup. Today is passed directly,
            // because the parser takes it as an argument.
            expr = TFilterExpr::parse(text, salesColumn, fs, Today);
        } catch (const EDatabaseError &e) {
            QVERIFY2(!e.message().isEmpty(), shown(text));
            return;
        }
        if (expr.isEmpty()) {
            // Only blank input may produce an empty expression. Any other text must either give a
            // condition or be refused.
            QVERIFY2(text.trimmed().isEmpty(), shown(text));
            return;
        }
        // Every literal must have become a bound parameter. No quote may reach the SQL text, and
        // each ? must have exactly one value.
        QVERIFY2(!expr.sql().contains(QLatin1Char('\'')), shown(text));
        QCOMPARE(expr.sql().count(QLatin1Char('?')), expr.params().size());
        // prepare asks SQLite to compile the condition against the fixture without running it, so
        // invalid SQL fails here and no data changes.
        QVERIFY2(query.prepare(QStringLiteral("SELECT count(*) FROM Sales WHERE ") + expr.sql()),
                 shown(text + utf16(u" -> ") + expr.sql() + utf16(u": ") + query.lastError().text()));
    });
    // Checks after the whole run that no round dropped the table.
    QVERIFY(salesTableExists());
}

void tst_BadInput::fuzzLocalSql()
{
    TextGenerator gen(0x5eed0005);
    const QStringList words = {
        QStringLiteral("SELECT"),    QStringLiteral("*"),     QStringLiteral("FROM"),  QStringLiteral("Sales"),
        QStringLiteral("WHERE"),     QStringLiteral("DocDate"), QStringLiteral("s.DocDate"), QStringLiteral("Total"),
        QStringLiteral("\"DocDate\""), QStringLiteral("AND"), QStringLiteral("="),     QStringLiteral(">="),
        QStringLiteral("<>"),        QStringLiteral("!="),    QStringLiteral("'3/1/2024'"), QStringLiteral("1e5"),
        QStringLiteral("--"),        QStringLiteral("/*"),    QStringLiteral("*/"),    QStringLiteral("\""),
    };
    fuzz("TLocalSql::prepare", [&] {
        const QString statement = gen.pieces(words, 12);
        TLocalSql out;
        try {
            // EngineCatalog::isDateColumn tells prepare which columns hold dates, since literals
            // compared with them are handled as dates.
            out = TLocalSql::prepare(statement, EngineCatalog::isDateColumn);
        } catch (const EDatabaseError &e) {
            QVERIFY2(!e.message().isEmpty(), shown(statement));
            return;
        }
        // Without comments, quoted names or placeholders of its own, every
        // quote of the statement went into a parameter.
        if (statement.contains(QLatin1Char('?')) || statement.contains(QLatin1Char('"'))
            || statement.contains(QLatin1String("--")) || statement.contains(QLatin1String("/*")))
            return;
        // A quote left in the output SQL means a literal stayed inline. The parameter count must
        // also match the placeholders.
        QVERIFY2(!out.sql.contains(QLatin1Char('\'')), shown(statement));
        QVERIFY2(out.sql.count(QLatin1Char('?')) == out.params.size(), shown(statement));
    });
}

void tst_BadInput::boundBoxesTakeNastyText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pasted");

    // Ten thousand digits of a pattern that is not all zeros, so the number overflows every field.
    const QString longNumber = repeated("1234567890", 1000);
    const QString controls = QStringLiteral("1\t2\n3") + QChar(0) + QChar(0x1b) + QStringLiteral("4");
    // Each field gets the same six texts: long digits, zeros, controls both pasted and typed,
    // right-to-left digits and an out-of-range exponent.
    for (const char *field : {"Total", "Id", "DocDate"}) {
        const QByteArray name(field);
        QTest::newRow(name + ", 10,000 digits pasted") << QString::fromLatin1(field) << longNumber << true;
        QTest::newRow(name + ", 10,000 zeros pasted") << QString::fromLatin1(field) << repeated("0", 10000) << true;
        QTest::newRow(name + ", controls pasted") << QString::fromLatin1(field) << controls << true;
        QTest::newRow(name + ", controls typed") << QString::fromLatin1(field) << controls << false;
        QTest::newRow(name + ", right-to-left pasted")
            << QString::fromLatin1(field) << QString::fromUtf16(u"\u200f\u0661\u0662/\u0663/2024") << true;
        QTest::newRow(name + ", 1E309 typed") << QString::fromLatin1(field) << QStringLiteral("1E309") << false;
    }
}

// The bound box in a small window, driven by keys and the clipboard; the post
// commits the box's text, whatever it became, through the field.
void tst_BadInput::boundBoxesTakeNastyText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, pasted);

    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new TDBEdit(&window);
    // Binding to SalesDS connects the box to DM's sales table, so editing the box is what puts the
    // table into edit.
    box->setDataSource(DM->SalesDS);
    box->setDataField(field);
    layout->addWidget(box);
    window.show();
    // Key events only reach a box in an active, focused window. Without this wait, the keys could
    // be lost and the test would pass vacuously.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus(Qt::TabFocusReason);
    // Selecting all and deleting clears the record's current text first, so the box holds only
    // what is pasted or typed next.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    if (pasted) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else {
        // Typed one character at a time, controls included, as a keyboard
        // (or a stuck key) would send them.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Whatever the box kept, the keys must have put the table into edit, or the post below would
    // test nothing.
    QCOMPARE(DM->SalesTable->State(), TDataSetState::dsEdit);

    // The expected result comes from the text the box actually holds, since the box may have
    // dropped or changed characters while taking them in.
    const QString committed = box->text();
    TField *f = DM->SalesTable->FieldByName(field);
    QVariant expected;
    QString message;
    if (field == QLatin1String("Total")) {
        if (const std::optional<double> v = FieldText::parseFloat(committed, FormatSettings()))
            expected = *v;
        message = QStringLiteral("'%1' is not a valid floating point value for field 'Total'").arg(committed);
    } else if (field == QLatin1String("Id")) {
        if (const std::optional<qint32> v = FieldText::parseInteger(committed))
            expected = *v;
        message = QStringLiteral("'%1' is not a valid integer value for field 'Invoice ID'").arg(committed);
    } else {
        if (const std::optional<QDate> v = FieldText::parseDate(committed, FormatSettings(), Today))
            expected = *v;
        message = QStringLiteral("'%1' is not a valid date").arg(committed);
    }
    // A box left empty must post as NULL, not as zero or as an empty date.
    if (committed.isEmpty()) {
        QVERIFY_DB(DM->SalesTable->Post());
        QVERIFY(stored(field).isNull());
        return;
    }

    const QVariant before = f->Value();
    if (!expected.isValid()) {
        // A refused text must fail the post with the field's message, leave the value as it was
        // and keep the table in edit, so the user can correct it. The cancel then restores the
        // row.
        QVERIFY_DB_ERROR(DM->SalesTable->Post(), message);
        QCOMPARE(f->Value(), before);
        QCOMPARE(DM->SalesTable->State(), TDataSetState::dsEdit);
        DM->SalesTable->Cancel();
        return;
    }
    QVERIFY_DB(DM->SalesTable->Post());
    const QVariant actual = stored(field);
    // Checks the stored value read back with SQL, compared the same way assign compares it for
    // each field type.
    if (field == QLatin1String("Total"))
        QCOMPARE(actual.toDouble(), expected.toDouble());
    else if (field == QLatin1String("Id"))
        QCOMPARE(actual.toLongLong(), expected.toLongLong());
    else
        QCOMPARE(actual.toString(), expected.toDate().toString(Qt::ISODate));
}

QTEST_MAIN(tst_BadInput)
#include "tst_badinput.moc"
