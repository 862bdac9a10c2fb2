#pragma once

// The Excel workbooks the import tests read, written by make_workbooks.py
// with openpyxl, and what each must give.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#ifdef RAFFLE_WORKBOOKS_DIR
#include <QDir>
#include <QFile>

// Copies the workbooks into `folder`; the reason when that fails. The Windows
// tests run under wine, which cannot start the build machine's python, and a
// test under ThreadSanitizer cannot start a process at all: the build writes
// the workbooks for them beforehand.
inline QString writeTestWorkbooks(const QString &folder)
{
    const QDir from(QStringLiteral(RAFFLE_WORKBOOKS_DIR));
    const QStringList names = from.entryList(QDir::Files);
    if (names.isEmpty())
        return QStringLiteral("no workbooks in ") + from.path();
    for (const QString &name : names) {
        if (!QFile::copy(from.filePath(name), QDir(folder).filePath(name)))
            return QStringLiteral("cannot copy ") + name;
    }
    return {};
}
#else
// Writes the workbooks into `folder`; the reason when that fails.
inline QString writeTestWorkbooks(const QString &folder)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(RAFFLE_PYTHON3), {QStringLiteral(RAFFLE_WORKBOOKS_SCRIPT), folder});
    if (!script.waitForFinished(240000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        return QStringLiteral("make_workbooks.py failed: ") + QString::fromUtf8(script.readAll());
    return {};
}
#endif

// cells.xlsx: its first sheet, stored as sheet2.xml, one line per row that
// has a non-empty cell.
inline QStringList cellsLines()
{
    return {
        QStringLiteral("张三 13800138000 0012345"),  // text with leading zeros stays text
        QStringLiteral("李四 1.5"),                  // empty cells before and between
        // a date, a date with time, in the formats openpyxl gives them
        QStringLiteral("2024-03-05 2024-03-05 9:30:15"),
        QStringLiteral("0.3 1E+20 123456789012345 -42 13800138000"),
        QStringLiteral("TRUE FALSE 张三"), // a shared string used twice
        QStringLiteral("第一行 第二行"),   // a line break inside the cell
        QStringLiteral("王五 六"),         // rich text runs, phonetic guide left out
        QStringLiteral("十行 7"),          // after an empty row
    };
}

// inline.xlsx
inline QStringList inlineLines()
{
    return {QStringLiteral("王五 0755 13800138000"), QStringLiteral("赵六")};
}

// Workbooks of a few hundred kilobytes that unpack to millions of items, or
// hold a number format longer than Excel takes, and the cause each is
// refused with. Before, the first took gigabytes of memory, the next four
// hundreds of megabytes, and the parse of the commas' format took minutes.
inline QList<std::pair<QString, QString>> oversizedWorkbooks()
{
    const auto heldOver = [](const char *part) {
        return QStringLiteral("The workbook is too large: %1 would take more than 64 MiB to hold")
            .arg(QString::fromUtf8(part));
    };
    const auto formatOver = [](int length) {
        return QStringLiteral("The workbook is damaged: a number format in xl/styles.xml is %1 "
                              "characters long; Excel's are at most 255")
            .arg(length);
    };
    return {
        {QStringLiteral("nested-elements.xlsx"),
         QStringLiteral(
             "The workbook is damaged: xl/workbook.xml nests its elements more than 256 deep")},
        {QStringLiteral("many-sheets.xlsx"),
         QStringLiteral("The workbook is damaged: xl/workbook.xml lists more sheets than the "
                        "workbook has parts")},
        {QStringLiteral("many-relationships.xlsx"),
         QStringLiteral("The workbook is damaged: xl/_rels/workbook.xml.rels lists more "
                        "relationships than the workbook has parts")},
        {QStringLiteral("many-styles.xlsx"), heldOver("xl/styles.xml")},
        {QStringLiteral("many-shared-strings.xlsx"), heldOver("xl/sharedStrings.xml")},
        {QStringLiteral("format-commas.xlsx"), formatOver(400001)},
        {QStringLiteral("format-256.xlsx"), formatOver(256)},
    };
}

// The hostile files and the cause each is refused with.
inline QList<std::pair<QString, QString>> hostileWorkbooks()
{
    const QString damaged = QStringLiteral("The workbook is damaged or cut short");
    const QString compound =
        QStringLiteral("The workbook is encrypted, or it is an .xls of the old Excel format; "
                       "save it in Excel as an .xlsx workbook without a password");
    QList<std::pair<QString, QString>> workbooks{
        {QStringLiteral("truncated.xlsx"), damaged},
        {QStringLiteral("not-a-zip.xlsx"),
         QStringLiteral("Not an Excel workbook: the file is no zip archive")},
        {QStringLiteral("encrypted.xlsx"), compound},
        {QStringLiteral("old.xls"), compound},
        {QStringLiteral("zip-password.xlsx"), QStringLiteral("The workbook is encrypted")},
        {QStringLiteral("bomb.xlsx"),
         QStringLiteral("The workbook unpacks to more than 512 MiB, as a zip bomb does")},
        // Both found only after much of the sheet has been read.
        {QStringLiteral("damaged-halfway.xlsx"), damaged},
        {QStringLiteral("bad-checksum.xlsx"), damaged},
    };
    return workbooks + oversizedWorkbooks();
}
