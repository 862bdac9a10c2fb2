// Reading Excel workbooks below the window: the first worksheet's rows as
// list entries, each cell as Excel shows it, and the workbooks that must be
// refused, with their causes. The workbooks are written by openpyxl into a
// temporary folder when the test starts.

#include "errors.h"
#include "workbooks.h"
#include "xlsx.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace plat;

namespace {

template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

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

    QTest::newRow("shared strings, numbers, dates, rich text; the first sheet by its relationship")
        << workbook("cells.xlsx") << cellsLines();
    QTest::newRow("inline strings, rich text inline") << workbook("inline.xlsx") << inlineLines();
    // The sheet as other writers mark it up.
    QTest::newRow("namespace prefixes, cells out of order")
        << workbook("markup-prefixed.xlsx") << QStringList{QStringLiteral("1 乙")};
    QTest::newRow("references, formula, phonetic guide, cells without a reference")
        << workbook("markup-references.xlsx")
        << QStringList{QStringLiteral("<甲> & 乙丙 丁 a b"), QStringLiteral("7")};
    QTest::newRow("a comment and CDATA")
        << workbook("markup-comment.xlsx") << QStringList{QStringLiteral("<甲> 2")};
    QTest::newRow("a line break kept as CR LF")
        << workbook("markup-line-ends.xlsx") << QStringList{QStringLiteral("甲 乙")};
    QTest::newRow("a comment among the shared strings")
        << workbook("markup-shared-comment.xlsx") << cellsLines();
}

void TestXlsx::read()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    const QString text = readWorkbookText(file, contentsOf(file)).text;
    QCOMPARE(text.split(QStringLiteral("\r\n")), lines);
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
