// Integer conversion of a control's text, and trimming.

#include "platform/core/errors.h"
#include "platform/core/rules/intconv.h"

#include <QtTest>

#include <climits>
#include <cstdint>
#include <optional>

using namespace plat;

// Checks the conversion of text to a 32-bit integer and the trimming of control characters, each
// against a table of rows. QtTest pairs each test slot with the slot of the same name ending in
// _data, runs that one first to fill the table, then calls the test once per row, where QFETCH
// reads the columns by name. The conversion has two forms that must agree: one returns an empty
// optional for bad text, the other throws an Error that quotes it.
class TestIntConv : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void trim_data();
    void trim();
};

void TestIntConv::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    const auto ok = [](const char *name, const QString &text, int value) {
        QTest::newRow(name) << text << true << value;
    };
    // The 0 only fills the value column; convert() does not compare it when valid is false.
    const auto bad = [](const char *name, const QString &text) {
        QTest::newRow(name) << text << false << 0;
    };
    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };

    ok("plain", u("10"), 10);
    ok("zero", u("0"), 0);
    ok("minus zero", u("-0"), 0);
    ok("leading spaces", u("   42"), 42);
    ok("plus sign", u("+7"), 7);
    ok("minus sign", u("-7"), -7);
    ok("spaces then sign", u("  -3"), -3);
    ok("leading zeros", u("007"), 7);
    // Length alone is no ground for refusal: these 1000 characters convert to 5, while 1000 nines
    // further down must fail.
    ok("a thousand digits of leading zeros", QString(999, u'0') + u'5', 5);
    ok("decimal max", u("2147483647"), INT_MAX);
    ok("decimal min", u("-2147483648"), INT_MIN);
    ok("dollar hex", u("$1F"), 31);
    ok("dollar hex lower case", u("$1f"), 31);
    ok("0x hex", u("0x1f"), 31);
    ok("0X hex", u("0X1F"), 31);
    ok("negative dollar hex", u("-$10"), -16);
    ok("negative 0x hex", u("-0x10"), -16);
    // Hex digits fill the 32 bits directly, so eight F's read as -1 and $80000000 as INT_MIN.
    // Decimal text is held to the signed range instead: 2147483648, the same bits as $80000000, is
    // refused.
    ok("hex as 32-bit pattern", u("$FFFFFFFF"), -1);
    ok("hex sign bit", u("$80000000"), INT_MIN);
    ok("hex max positive", u("0x7FFFFFFF"), INT_MAX);
    ok("hex with leading zeros", u("$000000000001"), 1);

    bad("empty", u(""));
    bad("only spaces", u("   "));
    bad("trailing space", u("10 "));
    bad("leading tab", u("\t10"));
    bad("inner space", u("1 0"));
    bad("space after sign", u("- 1"));
    bad("sign alone", u("-"));
    bad("two signs", u("+-1"));
    bad("two minus signs", u("--1"));
    bad("decimal max + 1", u("2147483648"));
    bad("decimal min - 1", u("-2147483649"));
    bad("far out of range", u("99999999999999999999"));
    bad("a thousand digits", QString(1000, u'9'));
    bad("hex 33 bits", u("$100000000"));
    bad("dollar alone", u("$"));
    bad("0x alone", u("0x"));
    bad("sign after dollar", u("$-1"));
    bad("hex digit in decimal", u("1F"));
    bad("beyond f", u("$1G"));
    bad("letters", u("abc"));
    bad("exponent", u("1e3"));
    bad("decimal point", u("1.0"));
    bad("thousands separator", u("1,000"));
    // Digits outside ASCII are refused, though Unicode classes them as decimal digits.
    bad("full-width digits", u("１２"));
    bad("arabic-indic digit", u("\u0661"));
    bad("trailing line break", u("5\r\n"));
    bad("leading ideographic space", u("\u30005"));
    bad("placeholder in text", u("%1"));
}

void TestIntConv::convert()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    const std::optional<std::int32_t> got = tryStrToInt(text);
    // A mismatch leaves the function here, so *got is read only when it holds a value.
    QCOMPARE(got.has_value(), valid);
    if (valid) {
        QCOMPARE(*got, value);
        QCOMPARE(strToInt(text), value);
        return;
    }
    try {
        strToInt(text);
        QFAIL("strToInt accepted the text");
    } catch (const Error &e) {
        // The text is quoted untrimmed, so "10 " gives "'10 ' is not a valid integer value".
        // Joining the pieces with + keeps the "%1" row literal.
        QCOMPARE(e.message(),
                 QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
}

void TestIntConv::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("empty") << u("") << u("");
    QTest::newRow("only controls") << u(" \t\r\n ") << u("");
    QTest::newRow("spaces both ends") << u("  一等奖  ") << u("一等奖");
    QTest::newRow("controls both ends") << u("\t\r\nabc\r\n") << u("abc");
    QTest::newRow("inner kept") << u(" a \t b ") << u("a \t b");
    QTest::newRow("code 1 and 31") << (QChar(1) + u("x") + QChar(31)) << u("x");
    // NUL has to come from QChar(0), since fromUtf8 on a plain char pointer stops at the first
    // zero byte.
    QTest::newRow("NUL at both ends") << (QChar(0) + u("x") + QChar(0)) << u("x");
    QTest::newRow("code 33 kept") << u("!x!") << u("!x!");
    QTest::newRow("DEL kept") << (QChar(127) + u("x")) << (QChar(127) + u("x"));
    // Trimming stops at code 32, so wider Unicode spaces stay; QString::trimmed() would remove
    // them.
    QTest::newRow("no-break space kept") << u("\u00A0x\u00A0") << u("\u00A0x\u00A0");
    QTest::newRow("ideographic space kept") << u("\u3000x\u3000") << u("\u3000x\u3000");
}

void TestIntConv::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trimControls(text), trimmed);
}

// Runs the tests without creating an application object, so nothing here may depend on an event
// loop.
QTEST_APPLESS_MAIN(TestIntConv)
#include "tst_intconv.moc"
