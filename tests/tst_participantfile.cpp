// Reading a participant file below the window, as the import does off the
// window's thread: which reader a file goes to, what a read that fails says,
// and how a caller on another thread follows a read and calls it off.

#include "platform/core/errors.h"
#include "platform/core/formats/participantfile.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/formats/xlsx.h"
#include "platform/os/charset.h"
#include "tests/fileerrors.h"
#include "tests/workbooks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

using namespace plat;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray gb18030(const QString &text)
{
    return os::Charset("GB18030").encode(text).value_or(QByteArray());
}

QStringList linesOf(const LineTable &table)
{
    QStringList lines;
    for (int i = 0; i < table.count(); ++i)
        lines << table.line(i);
    return lines;
}

// The message of the plat::Error `f` raises; a null string when it raises none.
// `count` lines of a name and a mobile number in code page 936, as an HR
// system exports them.
QByteArray bigList(int count)
{
    const QStringList names{s("张伟"), s("王芳"), s("李娜"), s("刘洋"), s("陈静"), s("杨磊")};
    std::vector<QByteArray> encoded;
    for (const QString &name : names)
        encoded.push_back(gb18030(name));
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 20);
    for (int i = 0; i < count; ++i) {
        bytes += encoded[std::size_t(i) % encoded.size()];
        bytes += " 139";
        bytes += QByteArray::number(10000000 + i);
        bytes += "\r\n";
    }
    return bytes;
}

// A read on a thread of its own, as the window runs it.
class ReadThread
{
public:
    ReadThread(const QString &path, ReadControl &control)
        : m_thread([this, path, &control] {
              try {
                  m_lines = readParticipantFile(path, &control).lines->count();
              } catch (...) {
                  m_failure = std::current_exception();
              }
              m_done = true;
          })
    {
    }
    ~ReadThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    bool done() const { return m_done; }
    // How the read ended, once joined: lines read, -1 for Cancelled, -2 for
    // an Error.
    int join()
    {
        m_thread.join();
        if (!m_failure)
            return m_lines;
        try {
            std::rethrow_exception(m_failure);
        } catch (const Cancelled &) {
            return -1;
        } catch (const Error &) {
            return -2;
        }
    }

private:
    int m_lines = 0;
    std::exception_ptr m_failure;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

class TestParticipantFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void refused_data();
    void refused();
    void followedToTheEnd();
    void calledOff_data();
    void calledOff();
    void oversizedCalledOff_data();
    void oversizedCalledOff();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const;

    QTemporaryDir m_dir;
    QString m_bigList;
    static constexpr int BigListLines = 2000000;
};

QString TestParticipantFile::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

void TestParticipantFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString failure = writeTestWorkbooks(m_dir.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Long enough that each stage of its read takes a while, so that a call
    // from another thread lands inside it.
    m_bigList = write(QStringLiteral("big.txt"), bigList(BigListLines));
    QVERIFY(!m_bigList.isEmpty());
}

void TestParticipantFile::reads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("unreadable");

    const QString names = s("张三\r\n李四\r\n");
    const QStringList lines{s("张三"), s("李四")};
    QTest::newRow("code page 936")
        << write(s("名单.txt"), gb18030(names)) << QByteArray("GB18030") << lines << 0;
    QTest::newRow("UTF-8 with its mark") << write(s("utf8.txt"), "\xEF\xBB\xBF" + names.toUtf8())
                                         << QByteArray("UTF-8") << lines << 0;
    QTest::newRow("UTF-16 with its mark")
        << write(s("utf16.txt"),
                 QByteArray("\xFF\xFE") +
                     QByteArray(reinterpret_cast<const char *>(names.utf16()), names.size() * 2))
        << QByteArray("UTF-16LE") << lines << 0;
    // As likely in UTF-8 as in GB18030, where it is as unreadable: UTF-8
    // wins the tie.
    QTest::newRow("a byte no encoding reads")
        << write(s("broken.txt"), "a\r\n\xFF\r\nb") << QByteArray("UTF-8")
        << QStringList{s("a"), QString(QChar::ReplacementCharacter), s("b")} << 1;
    QTest::newRow("empty") << write(s("empty.txt"), {}) << QByteArray("UTF-8") << QStringList()
                           << 0;
    QTest::newRow("a workbook by its name")
        << path(s("cells.xlsx")) << QByteArray("xlsx") << cellsLines() << 0;
    QFile::copy(path(s("inline.xlsx")), path(s("inline.txt")));
    QTest::newRow("a workbook by its zip signature, named .txt")
        << path(s("inline.txt")) << QByteArray("xlsx") << inlineLines() << 0;
}

void TestParticipantFile::reads()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, encoding);
    QFETCH(QStringList, lines);
    QFETCH(int, unreadable);
    QVERIFY(!file.isEmpty());
    ReadControl control;
    const ParticipantFile read = readParticipantFile(file, &control);
    QCOMPARE(linesOf(*read.lines), lines);
    QCOMPARE(read.encoding, encoding);
    QCOMPARE(read.unreadableLines, unreadable);
    if (encoding != "xlsx")
        QVERIFY(read.sheetName.isEmpty());
    QCOMPARE(control.perMille(), 1000);
    // Without a control alike.
    QCOMPARE(linesOf(*readParticipantFile(file).lines), lines);
}

void TestParticipantFile::refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    const auto cannotOpen = [](const QString &file, const QString &reason) {
        return QStringLiteral("Cannot open file \"%1\". %2")
            .arg(QDir::toNativeSeparators(file), reason);
    };
    const QString missing = path(s("无此文件.txt"));
    QTest::newRow("no such file") << missing
                                  << cannotOpen(missing,
                                                QString::fromLocal8Bit(std::strerror(ENOENT)));
    QTest::newRow("a folder") << m_dir.path()
                              << cannotOpen(m_dir.path(),
                                            QString::fromLocal8Bit(std::strerror(EISDIR)));
    QString tooLarge = path(s("too-large.txt"));
    {
        QFile file(tooLarge);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(MemoCapacity + 1))
            tooLarge.clear();
    }
    QTest::newRow("larger than the list holds") << tooLarge << s("Text exceeds memo capacity");
    // Never taken for text, whatever their names.
    const QString compound =
        write(s("old.txt"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0'));
    QTest::newRow("an .xls named .txt")
        << compound
        << cannotOpen(compound, s("The workbook is encrypted, or it is an .xls of the old Excel "
                                  "format; save it in Excel as an .xlsx workbook without a "
                                  "password"));
    QFile::copy(path(s("truncated.xlsx")), path(s("truncated.txt")));
    QTest::newRow("a damaged workbook named .txt")
        << path(s("truncated.txt"))
        << cannotOpen(path(s("truncated.txt")), s("The workbook is damaged or cut short"));
    QTest::newRow("text named .xlsx")
        << path(s("not-a-zip.xlsx"))
        << cannotOpen(path(s("not-a-zip.xlsx")),
                      s("Not an Excel workbook: the file is no zip archive"));
}

void TestParticipantFile::refused()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QVERIFY(!file.isEmpty());
    ReadControl control;
    QCOMPARE(errorOf([&] { readParticipantFile(file, &control); }), message);
}

// What the window shows of a long read: from nothing to all, never back.
void TestParticipantFile::followedToTheEnd()
{
    ReadControl control;
    QCOMPARE(control.perMille(), 0);
    std::vector<int> seen;
    int lines = 0;
    {
        ReadThread read(m_bigList, control);
        while (!read.done()) {
            const int now = control.perMille();
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
            std::this_thread::yield();
        }
        lines = read.join();
    }
    QCOMPARE(lines, BigListLines);
    QCOMPARE(control.perMille(), 1000);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Seen on the way, not only at the end.
    const auto between =
        std::count_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 1000; });
    QVERIFY2(between >= 3, qPrintable(QStringLiteral("%1 steps seen").arg(between)));
}

void TestParticipantFile::calledOff_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("at"); // per mille reached when it is called off; -1: before it starts

    QTest::newRow("before it starts") << m_bigList << -1;
    QTest::newRow("while the file is read") << m_bigList << 1;
    QTest::newRow("while its text is decoded") << m_bigList << 300;
    QTest::newRow("while its lines are split") << m_bigList << 800;
    // A sheet that unpacks to 600 MiB, which the read would refuse at
    // 512 MiB if it went on that far.
    QTest::newRow("while a workbook unpacks") << path(s("bomb.xlsx")) << 200;
}

// Called off from another thread, a read ends at its next check with
// plat::Cancelled, and nothing read.
void TestParticipantFile::calledOff()
{
    QFETCH(QString, file);
    QFETCH(int, at);
    ReadControl control;
    if (at < 0)
        control.cancel();
    int lines = 0;
    {
        ReadThread read(file, control);
        while (at >= 0 && !read.done() && control.perMille() < at)
            std::this_thread::yield();
        control.cancel();
        lines = read.join();
    }
    QCOMPARE(lines, -1);
    // Ended where it was, not run to the end first.
    QVERIFY2(control.perMille() < 1000, qPrintable(QString::number(control.perMille())));
}

void TestParticipantFile::oversizedCalledOff_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("after"); // ms from the start of the unpacking
    for (const auto &[name, cause] : oversizedWorkbooks()) {
        QTest::newRow(qPrintable(name + QStringLiteral(", as it unpacks"))) << path(name) << 0;
        QTest::newRow(qPrintable(name + QStringLiteral(", later"))) << path(name) << 300;
    }
}

// Wherever the read of a hostile workbook is when it is called off, it ends
// within a tenth of a second: 取消 gives the list back, and 退出 ends the
// program. Before, the parse of the commas' format ran for minutes after
// the last check.
void TestParticipantFile::oversizedCalledOff()
{
    QFETCH(QString, file);
    QFETCH(int, after);
    const int factor = std::max(1, qEnvironmentVariableIntValue("RAFFLE_TIME_FACTOR"));
    ReadControl control;
    ReadThread read(file, control);
    while (!read.done() && control.perMille() < 100)
        std::this_thread::yield();
    QElapsedTimer clock;
    clock.start();
    while (!read.done() && clock.elapsed() < after)
        std::this_thread::yield();
    QElapsedTimer called;
    called.start();
    control.cancel();
    while (!read.done() && called.elapsed() < 100 * factor)
        std::this_thread::yield();
    QVERIFY2(read.done(),
             qPrintable(QStringLiteral("still reading after %1 ms").arg(called.elapsed())));
    // Called off, or refused before that.
    QVERIFY(read.join() < 0);
}

QTEST_MAIN(TestParticipantFile)
#include "tst_participantfile.moc"
