// The results saved as an Excel workbook, below the window: what the sheet
// holds, read back by three readers (the program's own import everywhere;
// on Linux openpyxl and LibreOffice Calc as well, which no one here wrote),
// and the saves that must fail without harming the file they would replace.

#include "draw/resultslist.h"
#include "draw/resultsworkbook.h"
#include "platform/core/formats/sheetwriter.h"
#include "platform/core/formats/xlsx.h"
#include "tests/fileerrors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One result: a prize heading when `prize` is null, else a winner.
struct Entry
{
    QString text;
    QString prize;
    QDateTime drawn;
};
using Entries = QList<Entry>;
using Rows = QList<QStringList>;

Entry heading(const QString &name)
{
    return {name, QString(), QDateTime()};
}

Entry winner(const QString &text, const QString &prize, const QDateTime &drawn)
{
    return {text, prize, drawn};
}

void fill(draw::ResultsList &results, const Entries &entries)
{
    for (const Entry &e : entries) {
        if (e.prize.isNull())
            results.addPrize(e.text);
        else
            results.addWinner(e.text, e.prize, e.drawn);
    }
}

const QString When = QStringLiteral("2026/12/16 14:03:05");
const QDateTime T1(QDate(2026, 12, 16), QTime(14, 3, 5));
const QDateTime T2(QDate(2026, 12, 16), QTime(14, 3, 9));

// The sheet's first four rows: the results file's heading and the columns'.
Rows headingRows()
{
    return {{QStringLiteral("抽奖结果"), {}, {}},
            {QStringLiteral("时间:") + When, {}, {}},
            {QStringLiteral("============================="), {}, {}},
            {QStringLiteral("奖项"), QStringLiteral("中奖者"), QStringLiteral("中奖时间")}};
}

// The lines the program's own import reads from the sheet: each row's
// non-empty cells, as shown, joined by one space.
QStringList importedLines(const Rows &rows)
{
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row)
            if (!cell.isEmpty())
                cells << cell;
        if (!cells.isEmpty())
            lines << cells.join(u' ');
    }
    return lines;
}

#ifdef RAFFLE_READ_WORKBOOK
// What read_workbook.py answers for `reader` ("openpyxl" or "libreoffice").
QJsonObject readBack(const QString &reader, const QString &path, QString &failure)
{
    QProcess script;
    script.start(QStringLiteral(RAFFLE_PYTHON3),
                 {QStringLiteral(RAFFLE_READ_WORKBOOK), reader, path});
    if (!script.waitForFinished(300000) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0) {
        failure = reader + QStringLiteral(" failed: ") + QString::fromUtf8(script.readAllStandardError());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(script.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError)
        failure = reader + QStringLiteral(" gave no JSON: ") + error.errorString();
    return answer.object();
}

Rows csvRows(const QJsonObject &answer)
{
    Rows rows;
    for (const QJsonValue &row : answer[QStringLiteral("rows")].toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}
#endif

} // namespace

class TestResultsWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sheet_data();
    void sheet();
    void longList();
    void refused_data();
    void refused();
    void storedText_data();
    void storedText();

private:
    // Saves the workbook of `entries` in the test's folder; its path.
    QString save(const Entries &entries, const QString &name);
    // Checks what every reader finds in the workbook at `path`.
    void checkReadBack(const QString &path, const Rows &rows);

    QTemporaryDir m_dir;
    // Named as a Chinese user's temporary folder is (C:\Users\张三\...).
    QTemporaryDir m_scratch{QDir::temp().filePath(QStringLiteral("临时-XXXXXX"))};
};

void TestResultsWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_scratch.isValid());
    // The workbook is made in the temporary folder first; a folder of the
    // test's own shows that nothing is left behind there, and that a name
    // outside ASCII does not stop the library.
    qputenv("TMPDIR", QFile::encodeName(m_scratch.path()));
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(m_scratch.path())));
    qputenv("TEMP", QFile::encodeName(QDir::toNativeSeparators(m_scratch.path())));
    QCOMPARE(QDir::tempPath(), m_scratch.path());
}

void TestResultsWorkbook::cleanup()
{
    QCOMPARE(QDir(m_scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QString TestResultsWorkbook::save(const Entries &entries, const QString &name)
{
    draw::ResultsList results;
    fill(results, entries);
    const QString path = m_dir.filePath(name);
    draw::resultsWorkbook(When, results).save(path);
    return path;
}

void TestResultsWorkbook::checkReadBack(const QString &path, const Rows &rows)
{
    const QByteArray bytes = contentsOf(path);
    QVERIFY(plat::isWorkbook(path, bytes));
    const plat::WorkbookText imported = plat::readWorkbookText(path, bytes);
    QCOMPARE(imported.sheetName, QStringLiteral("抽奖结果"));
    QCOMPARE(imported.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), importedLines(rows));

#ifdef RAFFLE_READ_WORKBOOK
    QString failure;
    const QJsonObject calc = readBack(QStringLiteral("libreoffice"), path, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(csvRows(calc), rows);

    const QJsonObject py = readBack(QStringLiteral("openpyxl"), path, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(py[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("抽奖结果")});
    QCOMPARE(py[QStringLiteral("frozen")].toString(), QStringLiteral("A5"));
    const QJsonArray cells = py[QStringLiteral("rows")].toArray();
    QCOMPARE(cells.size(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonArray row = cells[r].toArray();
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QJsonObject cell = c < row.size() ? row[c].toObject() : QJsonObject();
            const QString at = QStringLiteral("row %1 column %2").arg(r + 1).arg(c + 1);
            if (rows[r][c].isEmpty()) {
                QVERIFY2(cell.isEmpty(), qPrintable(at));
            } else if (r >= draw::FirstResultRow && c == 2) {
                // A date and time Excel can sort and reckon with.
                QVERIFY2(cell[QStringLiteral("type")] == QStringLiteral("d"), qPrintable(at));
                QCOMPARE(cell[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
                QCOMPARE(cell[QStringLiteral("value")].toString(), rows[r][c]);
            } else {
                // Text, exactly as it stood, whatever it looks like.
                QVERIFY2(cell[QStringLiteral("type")] == QStringLiteral("s"), qPrintable(at));
                QCOMPARE(cell[QStringLiteral("value")].toString(), rows[r][c]);
            }
        }
    }
    // Every column wide enough for its longest entry: a Chinese character
    // takes two digits' room.
    const QJsonObject widths = py[QStringLiteral("widths")].toObject();
    for (int c = 0; c < 3; ++c) {
        double longest = 8;
        for (qsizetype r = draw::FirstResultRow - 1; r < rows.size(); ++r)
            longest = std::max(longest, std::min(60.0, plat::cellTextWidth(rows[r][c])));
        const QString column(QChar(u'A' + c));
        QVERIFY2(widths[column].toDouble() >= longest,
                 qPrintable(column + QStringLiteral(": ") + QString::number(widths[column].toDouble())));
    }
#endif
}

void TestResultsWorkbook::sheet_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<Rows>("rows"); // below the heading rows

    const QString t1 = QStringLiteral("2026-12-16 14:03:05");
    const QString t2 = QStringLiteral("2026-12-16 14:03:09");
    const QString first = QStringLiteral("一等奖");
    const QString second = QStringLiteral("二等奖");
    const QString third = QStringLiteral("三等奖");

    QTest::newRow("winners under their prizes; a prize without winners keeps its place")
        << Entries{heading(first), winner(QStringLiteral("13800138000"), first, T1),
                   winner(QStringLiteral("张三"), first, T2), heading(second), heading(third),
                   winner(QStringLiteral("欧阳娜娜"), third, T2)}
        << Rows{{first, QStringLiteral("13800138000"), t1},
                {first, QStringLiteral("张三"), t2},
                {second, {}, {}},
                {third, QStringLiteral("欧阳娜娜"), t2}};

    // Each of these would turn into a number, a date, a truth value, a
    // formula or another text if it were not written as text.
    const QStringList lookalikes{QStringLiteral("0012345"), QStringLiteral("=1+1"),
                                 QStringLiteral("1.5E+20"), QStringLiteral("TRUE"),
                                 QStringLiteral("+8613800138000"), QStringLiteral("2024-03-05"),
                                 QStringLiteral("-42"), QStringLiteral("50%"),
                                 QStringLiteral("_x0041_"), QStringLiteral("@王五")};
    Entries entries{heading(first)};
    Rows rows;
    for (const QString &text : lookalikes) {
        entries << winner(text, first, T1);
        rows << QStringList{first, text, t1};
    }
    QTest::newRow("texts that look like numbers, dates or formulas stay text") << entries << rows;

    const QString longest(plat::SheetWriter::MaxCellText, u'长');
    QTest::newRow("the longest text a cell holds")
        << Entries{heading(first), winner(longest, first, T1)} << Rows{{first, longest, t1}};

    QTest::newRow("a prize entered twice shows once; entered again after its winners, not at all")
        << Entries{heading(first), heading(first), heading(second),
                   winner(QStringLiteral("王五"), second, T1), heading(second)}
        << Rows{{first, {}, {}}, {second, QStringLiteral("王五"), t1}};

    QTest::newRow("no results: the headings alone") << Entries{} << Rows{};
}

void TestResultsWorkbook::sheet()
{
    QFETCH(Entries, entries);
    QFETCH(Rows, rows);

    const QString path = save(entries, QStringLiteral("结果.xlsx"));
    checkReadBack(path, headingRows() + rows);
}

void TestResultsWorkbook::longList()
{
    // A long evening: ten thousand winners under fifty prizes.
    Entries entries;
    Rows rows;
    for (int p = 0; p < 50; ++p) {
        const QString prize = QStringLiteral("第%1轮").arg(p + 1);
        entries << heading(prize);
        for (int w = 0; w < 200; ++w) {
            const QString text = QStringLiteral("138%1 参与者%2").arg(p * 200 + w, 8, 10, QChar(u'0')).arg(w);
            const QDateTime drawn = T1.addSecs(p * 200 + w);
            entries << winner(text, prize, drawn);
            rows << QStringList{prize, text, drawn.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
        }
    }
    const QString path = save(entries, QStringLiteral("万人.xlsx"));
    checkReadBack(path, headingRows() + rows);
}

void TestResultsWorkbook::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("winner");
    QTest::addColumn<QString>("reason"); // after "Cannot create file "…". "

    QTest::newRow("a text longer than a cell holds")
        << QStringLiteral("结果.xlsx") << QString(plat::SheetWriter::MaxCellText + 1, u'x')
        << QStringLiteral("Cell B5 would hold 32768 characters; a cell holds at most 32767");
    // Before: the cell ended at the NUL ("张"), and the save said it was done.
    QTest::newRow("a NUL in a winner's name")
        << QStringLiteral("结果.xlsx") << QStringLiteral("张") + QChar(0) + QStringLiteral("三")
        << QStringLiteral("Cell B5 holds a NUL character (U+0000) at position 2, which a "
                          "workbook cannot hold");
#ifdef Q_OS_WIN
    const QString missing; // worded by the system, in its language
#else
    const QString missing = QStringLiteral("No such file or directory");
#endif
    QTest::newRow("folder does not exist")
        << QStringLiteral("没有的文件夹/结果.xlsx") << QStringLiteral("张三") << missing;
}

void TestResultsWorkbook::refused()
{
    QFETCH(QString, name);
    QFETCH(QString, winner);
    QFETCH(QString, reason);

    // The workbook an earlier save made stays whole.
    const QString path = m_dir.filePath(name);
    const QString earlier = save({heading(QStringLiteral("一等奖")),
                                  ::winner(QStringLiteral("李四"), QStringLiteral("一等奖"), T1)},
                                 QStringLiteral("结果.xlsx"));
    const QByteArray kept = contentsOf(earlier);
    const QStringList before = QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    draw::ResultsList results;
    fill(results, {heading(QStringLiteral("一等奖")), ::winner(winner, QStringLiteral("一等奖"), T2)});
    const QString message = errorOf([&] { draw::resultsWorkbook(When, results).save(path); });

    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path));
    if (reason.isEmpty())
        QVERIFY2(message.startsWith(start) && message.size() > start.size(), qPrintable(message));
    else
        QCOMPARE(message, start + reason);
    QCOMPARE(contentsOf(earlier), kept);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

void TestResultsWorkbook::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    QTest::newRow("plain") << QStringLiteral("张_三_x") << QStringLiteral("张_三_x");
    QTest::newRow("an escape's look") << QStringLiteral("_x0041_") << QStringLiteral("_x005F_x0041_");
    QTest::newRow("lower case hex, twice")
        << QStringLiteral("a_x00ff__x000D_") << QStringLiteral("a_x005F_x00ff__x005F_x000D_");
    QTest::newRow("not hex") << QStringLiteral("_x00G1_") << QStringLiteral("_x00G1_");
    QTest::newRow("cut short") << QStringLiteral("_x0041") << QStringLiteral("_x0041");
}

void TestResultsWorkbook::storedText()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(plat::storedCellText(text), stored);
    QCOMPARE(plat::decodeEscapes(stored), text);
}

QTEST_GUILESS_MAIN(TestResultsWorkbook)
#include "tst_resultsworkbook.moc"
