// Reading Excel workbooks below the window: the rows of the sheet Excel opens
// on as list entries, each cell as Excel shows it, and the workbooks that
// must be refused, with their causes. The workbooks are written by openpyxl
// and LibreOffice into a temporary folder when the test starts.

#include "platform/core/formats/xlsx.h"
#include "tests/fileerrors.h"
#include "tests/workbooks.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace plat;

class TestXlsx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void read_data();
    void read();
    void refused_data();
    void refused();
    void capacity_data();
    void capacity();
    void routing_data();
    void routing();

    void escapes_data();
    void escapes();
    void generalNumber_data();
    void generalNumber();

private:
    QString workbook(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
};

void TestXlsx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString failure = writeTestWorkbooks(m_dir.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestXlsx::read_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("sheet");

    QTest::newRow("shared strings, numbers, dates, rich text; the first sheet by its relationship")
        << workbook("cells.xlsx") << cellsLines() << "名单";
    QTest::newRow("inline strings, rich text inline")
        << workbook("inline.xlsx") << inlineLines() << "Sheet";
    // The sheet as other writers mark it up.
    QTest::newRow("namespace prefixes, cells out of order")
        << workbook("markup-prefixed.xlsx") << QStringList{QStringLiteral("1 乙")} << "Sheet";
    QTest::newRow("a reference given twice")
        << workbook("markup-reference-twice.xlsx") << QStringList{QStringLiteral("1 乙")}
        << "Sheet";
    QTest::newRow("references, formula, phonetic guide, cells without a reference")
        << workbook("markup-references.xlsx")
        << QStringList{QStringLiteral("<甲> & 乙丙 丁 a b"), QStringLiteral("7")} << "Sheet";
    QTest::newRow("a comment and CDATA")
        << workbook("markup-comment.xlsx") << QStringList{QStringLiteral("<甲> 2")} << "Sheet";
    // Read right before too, but only by a second XML reader the first one
    // handed such sheets over to.
    QTest::newRow("an instruction, a comment between cells, a reference in an attribute")
        << workbook("markup-instruction.xlsx") << QStringList{QStringLiteral("甲&乙 3")}
        << "Sheet";
    QTest::newRow("a line break kept as CR LF")
        << workbook("markup-line-ends.xlsx") << QStringList{QStringLiteral("甲 乙")} << "Sheet";
    QTest::newRow("a comment among the shared strings")
        << workbook("markup-shared-comment.xlsx") << cellsLines() << "名单";
    // Before: "张伟_x000D_ 13800138000" and "a_x005F_x0041_b_x4E59_ _xD83D__xDE00_ _xD800_".
    QTest::newRow("escapes: a CR before the line break, an underscore, a surrogate pair")
        << workbook("markup-escapes.xlsx")
        << QStringList{QStringLiteral("张伟 13800138000"),
                       QStringLiteral("a_x0041_b乙 \U0001F600 _xD800_")}
        << "Sheet";

    // Before: 1001, 0.25, 12345, 1234.5, 2024/3/5 and 张三, all but the date
    // as stored.
    QTest::newRow("number formats, built-in and custom")
        << workbook("formats.xlsx")
        << QStringList{QStringLiteral("001001"), QStringLiteral("25%"),
                       QStringLiteral("1.23E+04"), QStringLiteral("1,234.50"),
                       QStringLiteral("2024年3月5日"), QStringLiteral("编号：张三"),
                       QStringLiteral("13800138000")}
        << "Sheet";
    // Before: "1902/9/27 张三 1900/1/1", "1902/9/28 李四 1900/3/28" and
    // "a_x005F_x0041_b 2024/3/5": LibreOffice's General, stored under its own
    // id 164, was taken for a date.
    QTest::newRow("LibreOffice: a list typed as CSV")
        << workbook("lo-list.xlsx")
        << QStringList{QStringLiteral("1001 张三 1.5"), QStringLiteral("1002 李四 88"),
                       QStringLiteral("a_x0041_b 2024-03-05")}
        << "lo-list";
    // The longest number format Excel takes; one character more is refused.
    QTest::newRow("a number format of 255 characters")
        << workbook("format-255.xlsx")
        << QStringList{QStringLiteral("王五 0755 13800138000") + QString(252, u'x'),
                       QStringLiteral("赵六")}
        << "Sheet";
    // Before: "旧甲 1900/1/1", the hidden sheet's row, its number as a date.
    QTest::newRow("LibreOffice: a hidden first sheet, open on the second")
        << workbook("lo-hidden-first.xlsx") << QStringList{QStringLiteral("新甲 1001")}
        << "名单";
    // Before: "一的人", the first sheet, in these three.
    QTest::newRow("open on the second sheet")
        << workbook("sheets-active-second.xlsx") << QStringList{QStringLiteral("二的人")} << "二";
    QTest::newRow("the active tab hidden: the first visible sheet")
        << workbook("sheets-active-hidden.xlsx") << QStringList{QStringLiteral("二的人")} << "二";
    QTest::newRow("a very hidden first sheet, the active tab")
        << workbook("sheets-very-hidden.xlsx") << QStringList{QStringLiteral("二的人")} << "二";
    // Before: the sheet's name was not read at all.
    QTest::newRow("an escape in the sheet's name")
        << workbook("sheets-escaped-name.xlsx") << QStringList{QStringLiteral("名单x的人")}
        << "名单_x0031_";
}

void TestXlsx::read()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(QString, sheet);
    const WorkbookText book = readWorkbookText(file, contentsOf(file));
    QCOMPARE(book.text.split(QStringLiteral("\r\n")), lines);
    QCOMPARE(book.sheetName, sheet);
}

void TestXlsx::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cause");

    for (const auto &[name, cause] : hostileWorkbooks())
        QTest::newRow(qPrintable(name)) << workbook(qPrintable(name)) << cause;
    QTest::newRow("a cell never closed")
        << workbook("markup-unclosed.xlsx")
        << QStringLiteral("The workbook is damaged: xl/worksheets/sheet1.xml, line 1: "
                          "mismatched tag");
    QTest::newRow("an entity no document type declares")
        << workbook("markup-undeclared-entity.xlsx")
        << QStringLiteral("The workbook is damaged: xl/worksheets/sheet1.xml, line 1: "
                          "undefined entity");
    // Before: expanded by the second XML reader up to its limit, then refused
    // as damaged.
    QTest::newRow("a billion laughs in a document type")
        << workbook("markup-doctype.xlsx")
        << QStringLiteral("Not an Excel workbook: xl/worksheets/sheet1.xml declares a document type");
    // Before: the first sheet was read, though hidden.
    QTest::newRow("every sheet hidden")
        << workbook("sheets-all-hidden.xlsx")
        << QStringLiteral("The workbook has no visible worksheet: every sheet in it is hidden");
}

void TestXlsx::refused()
{
    QFETCH(QString, file);
    QFETCH(QString, cause);
    const QString shown =
        QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(file), cause);
    QCOMPARE(errorOf([&] { readWorkbookText(file, contentsOf(file)); }), shown);
}

void TestXlsx::capacity_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<bool>("fits");

    // The text of inline.xlsx, "王五 0755 13800138000\r\n赵六", is 31 bytes
    // as a UTF-8 file would hold it.
    QTest::newRow("exactly the capacity") << workbook("inline.xlsx") << qint64(31) << true;
    QTest::newRow("one byte short") << workbook("inline.xlsx") << qint64(30) << false;
    // A tag is held whole until it ends: one longer than the capacity is
    // refused before it is.
    QTest::newRow("one tag over the capacity")
        << workbook("markup-long-tag.xlsx") << qint64(65536) << false;
    QTest::newRow("the same tag within the capacity")
        << workbook("markup-long-tag.xlsx") << qint64(400000) << true;
    // One cell of 80 MiB of digits: refused as it unpacks, never held.
    QTest::newRow("one cell over the capacity")
        << workbook("long-cell.xlsx") << MemoCapacity << false;
}

void TestXlsx::capacity()
{
    QFETCH(QString, file);
    QFETCH(qint64, capacity);
    QFETCH(bool, fits);
    const QString error = errorOf([&] { readWorkbookText(file, contentsOf(file), capacity); });
    QCOMPARE(error, fits ? QString() : QStringLiteral("Text exceeds memo capacity"));
}

void TestXlsx::routing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<bool>("compound");

    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10);
    QTest::newRow("named .xlsx") << "名单.xlsx" << QByteArray("text") << true << false;
    QTest::newRow("named .XLSX") << "名单.XLSX" << QByteArray("text") << true << false;
    QTest::newRow("a zip named .txt")
        << "名单.txt" << QByteArray("PK\x03\x04rest") << true << false;
    QTest::newRow("an .xls") << "名单.xls" << ole << false << true;
    QTest::newRow("text") << "名单.txt" << QByteArray("PK and more") << false << false;
    QTest::newRow("empty text") << "名单.txt" << QByteArray() << false << false;
}

void TestXlsx::routing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, workbook);
    QFETCH(bool, compound);
    QCOMPARE(isWorkbook(name, bytes), workbook);
    QCOMPARE(isCompoundFile(bytes), compound);
}

void TestXlsx::escapes_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("an escaped underscore") << "a_x005F_x0041_b"
                                           << "a_x0041_b";
    QTest::newRow("a carriage return before the line feed") << "张伟_x000D_\n"
                                                           << "张伟\r\n";
    QTest::newRow("two in a row") << "_x0041__x0042_"
                                  << "AB";
    QTest::newRow("lower-case digits, a surrogate pair") << "_xd83d__xde00_"
                                                          << "\U0001F600";
    QTest::newRow("the pair in the wrong order") << "_xDE00__xD83D_"
                                                 << "_xDE00__xD83D_";
    QTest::newRow("half a pair at the end") << "a_xD83D_"
                                            << "a_xD83D_";
    QTest::newRow("no character") << "_x0000_"
                                  << "_x0000_";
    QTest::newRow("not hexadecimal") << "_x004G_"
                                     << "_x004G_";
    QTest::newRow("too short") << "_x41_"
                               << "_x41_";
    QTest::newRow("a capital X") << "_X0041_"
                                 << "_X0041_";
    QTest::newRow("cut short") << "李_x004"
                               << "李_x004";
}

void TestXlsx::escapes()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(decodeEscapes(stored), shown);
}

void TestXlsx::generalNumber_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("mobile number") << "13800138000"
                                   << "13800138000";
    QTest::newRow("mobile number written as a float") << "13800138000.0"
                                                      << "13800138000";
    QTest::newRow("mobile number in exponent form") << "1.3800138E10"
                                                    << "13800138000";
    QTest::newRow("15 digits in full") << "123456789012345"
                                       << "123456789012345";
    QTest::newRow("16 digits: Excel's 15 significant") << "1234567890123456"
                                                       << "1.23456789012346E+15";
    QTest::newRow("negative") << "-42"
                              << "-42";
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("fraction") << "1.5"
                              << "1.5";
    QTest::newRow("binary noise rounded away") << "0.30000000000000004"
                                               << "0.3";
    QTest::newRow("large") << "1e+20"
                           << "1E+20";
    QTest::newRow("small") << "1E-05"
                           << "1E-05";
    QTest::newRow("not a number stays as stored") << "12ab"
                                                  << "12ab";
}

void TestXlsx::generalNumber()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(generalNumberText(stored), shown);
}

QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
