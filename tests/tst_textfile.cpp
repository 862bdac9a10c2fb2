// Reading participant files and writing results files below the window:
// which encoding a file is taken in, how far a read may go, how a results
// file is replaced, and how a date and time are written.

#include "platform/core/errors.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/rules/clock.h"
#include "platform/os/charset.h"
#include "platform/os/nativefile.h"
#include "tests/fileerrors.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace plat;

namespace {

// The message of the plat::Error `f` raises; a null string when it raises none.
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A path as the messages show it: with the system's own separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}


// Common Chinese surnames and characters of given names, as HR lists hold
// them; 石伟 and 平强 among them.
const QString Surnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕"
    "丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严武"
    "戴莫孔向汤平");
const QString Given = QStringLiteral(
    "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红建文辉力飞鹏宇浩凯晨欣怡婷雪琳佳慧颖梦"
    "倩雨");

// `count` lines of a name of two or three characters, a space and a mobile
// number, each line ending in CR LF; the same lines for the same seed.
QString chineseList(int count, quint32 seed)
{
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    QString text;
    for (int i = 0; i < count; ++i) {
        text += Surnames[next() % Surnames.size()];
        for (int k = 0, n = 1 + next() % 2; k < n; ++k)
            text += Given[next() % Given.size()];
        text += QStringLiteral(" 1") + QChar(u'3' + next() % 7);
        for (int k = 0; k < 9; ++k)
            text += QChar(u'0' + next() % 10);
        text += QStringLiteral("\r\n");
    }
    return text;
}

QByteArray gb18030(const QString &text)
{
    return plat::os::Charset("GB18030").encode(text).value_or(QByteArray());
}

QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

// `text` as an import shows Latin-1 bytes met in UTF-8: each one unreadable.
QString latin1ShownInUtf8(QString text)
{
    for (QChar &c : text)
        if (c.unicode() >= 0x80)
            c = QChar::ReplacementCharacter;
    return text;
}

QString withNumbers(const QStringList &names)
{
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i)
        text += names[i] + QStringLiteral(" 139%1\r\n").arg(10000000 + i * 7919, 8, 10, QChar(u'0'));
    return text;
}

const QStringList LatinNames{
    QStringLiteral("José García"),   QStringLiteral("François Dupont"), QStringLiteral("Jürgen Müller"),
    QStringLiteral("Søren Lund"),    QStringLiteral("Łukasz Nowak"),    QStringLiteral("Antonín Dvořák"),
    QStringLiteral("Çağla Şahin"),   QStringLiteral("Zoë Saldaña"),     QStringLiteral("Åsa Öberg"),
    QStringLiteral("Jérôme Lefèvre")};
const QStringList CyrillicNames{
    QStringLiteral("Иван Петров"),    QStringLiteral("Анна Смирнова"),  QStringLiteral("Ольга Кузнецова"),
    QStringLiteral("Дмитрий Соколов"), QStringLiteral("Елена Попова"),   QStringLiteral("Сергей Лебедев"),
    QStringLiteral("Мария Козлова"),   QStringLiteral("Алексей Новиков"), QStringLiteral("Татьяна Морозова"),
    QStringLiteral("Юрий Волков")};

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decode_data();
    void decode();
    void corpus_data();
    void corpus();
    void commonNamesValidAsUtf8();
    void encode_data();
    void encode();

    void readBounds_data();
    void readBounds();
    void readOnlyRegularFiles();
    void readCutShort();
    void readDeepPath();
    void folderNamedLikeAFile();
    void readRefused_data();
    void readRefused();

    void writeReplacesThroughNewFile();
    void writeRefused_data();
    void writeRefused();

    void dateTime_data();
    void dateTime();
    void fileNameSafe_data();
    void fileNameSafe();

private:
    QTemporaryDir m_dir;
};

void TestTextFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Without GB18030 (ICU on Linux, the code pages on Windows), lists
    // from Chinese Windows systems could not be read at all.
    QVERIFY(plat::os::Charset("GB18030").isValid());
}

void TestTextFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");

    const QString names = QStringLiteral("张三\r\n李四");
    const QByteArray gbk("\xD5\xC5\xC8\xFD\r\n\xC0\xEE\xCB\xC4");

    QTest::newRow("UTF-8") << names.toUtf8() << QByteArray("UTF-8") << names;
    QTest::newRow("UTF-8 with mark: the mark is no text")
        << QByteArray("\xEF\xBB\xBF") + names.toUtf8() << QByteArray("UTF-8") << names;
    QTest::newRow("UTF-8 mark on a GB18030 system")
        << QByteArray("\xEF\xBB\xBF") + names.toUtf8() << QByteArray("GB18030") << names;
    QTest::newRow("UTF-8 without mark on a GB18030 system")
        << names.toUtf8() << QByteArray("GB18030") << names;
    QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray("UTF-8") << QString();
    QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << QString();
    QTest::newRow("code page 936 on a UTF-8 system") << gbk << QByteArray("UTF-8") << names;
    QTest::newRow("code page 936 on a C locale system")
        << gbk << QByteArray("ANSI_X3.4-1968") << names;
    QTest::newRow("code page 936 on a GB18030 system") << gbk << QByteArray("GB18030") << names;
    // The two-byte pairs of 联通 are close to UTF-8; only the overlong lead
    // byte C1 gives them away.
    QTest::newRow("联通 in code page 936")
        << QByteArray("\xC1\xAA\xCD\xA8") << QByteArray("UTF-8") << QStringLiteral("联通");
    // One name at the very end decides for the whole file.
    QTest::newRow("numbers, then one name in code page 936")
        << QByteArray("13800138000\r\n13912345678\r\n\xCD\xF5\xCE\xE5") << QByteArray("UTF-8")
        << QStringLiteral("13800138000\r\n13912345678\r\n王五");
    QTest::newRow("Latin-1 system") << QByteArray("\xE9t\xE9") << QByteArray("ISO-8859-1")
                                    << QStringLiteral("été");
    QTest::newRow("UTF-16LE with mark")
        << QByteArray("\xFF\xFE\x20\x5F\x09\x4E", 6) << QByteArray("UTF-8") << QStringLiteral("张三");
    QTest::newRow("UTF-16BE with mark")
        << QByteArray("\xFE\xFF\x5F\x20\x4E\x09", 6) << QByteArray("UTF-8") << QStringLiteral("张三");
    QTest::newRow("entries verbatim") << QByteArray(" a \t\r\"b\",c\n\n") << QByteArray("UTF-8")
                                      << QStringLiteral(" a \t\r\"b\",c\n\n");
    // UTF-8 is checked a megabyte at a time: characters that straddle the
    // boundaries, a mark that begins a megabyte, and a foreign character
    // found only in a later megabyte.
    const int mib = 1024 * 1024;
    for (const int before : {mib - 1, mib - 2, mib - 3, mib}) {
        const QString text = QString(before, u'1') + QStringLiteral("张三😀\uFEFF\r\n") +
                             QString(mib, u'2') + QStringLiteral("李四");
        QTest::addRow("UTF-8 across megabytes, %d ASCII bytes first", before)
            << text.toUtf8() << QByteArray("UTF-8") << text;
    }
    const QString markStartsMegabyte = QString(mib, u'x') + QStringLiteral("\uFEFF李四");
    QTest::newRow("UTF-8 mark inside the text, at a megabyte's start")
        << markStartsMegabyte.toUtf8() << QByteArray("UTF-8") << markStartsMegabyte;
    const QString cutShort = QString(mib - 1, u'x');
    QTest::newRow("UTF-8 character cut short at a megabyte's end is code page 936")
        << cutShort.toUtf8() + QByteArray("\xE5\xBC") << QByteArray("UTF-8")
        << cutShort + plat::os::Charset("GB18030").decode(QByteArray("\xE5\xBC"));
    // UTF-16 is decoded two megabytes at a time: a pair of surrogates and
    // a mark cut apart or begun at that boundary read as in one go.
    const auto utf16le = [](const QString &text) {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
        return bytes;
    };
    const QString pairAcross = QString(mib - 1, u'x') + QStringLiteral("😀李四");
    QTest::newRow("UTF-16 surrogates either side of two megabytes")
        << utf16le(pairAcross) << QByteArray("UTF-8") << pairAcross;
    const QString markAtPiece = QString(mib, u'x') + QStringLiteral("\uFEFF李四");
    QTest::newRow("UTF-16 mark inside the text, two megabytes in")
        << utf16le(markAtPiece) << QByteArray("UTF-8") << markAtPiece;
    const QString numbers = QString(3 * mib, u'8');
    QTest::newRow("code page 936 found in the fourth megabyte")
        << numbers.toLatin1() + gbk << QByteArray("UTF-8") << numbers + names;
}

void TestTextFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QCOMPARE(decodeText(bytes, charset), text);
}

void TestTextFile::corpus_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("unreadable"); // lines

    for (const int lines : {1, 2, 10, 10000}) {
        const QString names = chineseList(lines, quint32(lines));
        QTest::addRow("code page 936, %d lines", lines) << gb18030(names) << names << QByteArray("GB18030") << 0;
        QTest::addRow("UTF-8, %d lines", lines) << names.toUtf8() << names << QByteArray("UTF-8") << 0;
    }

    // Code page 936 that is valid UTF-8 too ("ʯΰ", "ƽǿ").
    const QString shiWei = QStringLiteral("石伟 13800138000\r\n");
    const QString pingQiang = QStringLiteral("平强 13912345678\r\n");
    QVERIFY(QStringDecoder(QStringDecoder::Utf8).decode(gb18030(shiWei + pingQiang)) ==
            QStringLiteral("ʯΰ 13800138000\r\nƽǿ 13912345678\r\n"));
    QTest::newRow("石伟 in code page 936") << gb18030(shiWei) << shiWei << QByteArray("GB18030") << 0;
    QTest::newRow("平强 in code page 936") << gb18030(pingQiang) << pingQiang << QByteArray("GB18030") << 0;
    QTest::newRow("石伟 and 平强 in code page 936")
        << gb18030(shiWei + pingQiang) << shiWei + pingQiang << QByteArray("GB18030") << 0;
    QTest::newRow("石伟 and 平强 without numbers")
        << gb18030(QStringLiteral("石伟\r\n平强")) << QStringLiteral("石伟\r\n平强") << QByteArray("GB18030") << 0;

    const QString latin = withNumbers(LatinNames);
    const QString cyrillic = withNumbers(CyrillicNames);
    QTest::newRow("Latin names in UTF-8") << latin.toUtf8() << latin << QByteArray("UTF-8") << 0;
    QTest::newRow("Cyrillic names in UTF-8") << cyrillic.toUtf8() << cyrillic << QByteArray("UTF-8") << 0;
    for (qsizetype i = 0; i < LatinNames.size(); ++i) {
        const QString one = withNumbers({LatinNames[i]});
        QTest::addRow("Latin name alone in UTF-8: %s", qPrintable(LatinNames[i]))
            << one.toUtf8() << one << QByteArray("UTF-8") << 0;
        const QString other = withNumbers({CyrillicNames[i]});
        QTest::addRow("Cyrillic name alone in UTF-8: %s", qPrintable(CyrillicNames[i]))
            << other.toUtf8() << other << QByteArray("UTF-8") << 0;
    }
    const QString mixed = chineseList(5, 7) + latin + cyrillic + chineseList(5, 8);
    QTest::newRow("Chinese, Latin and Cyrillic names in UTF-8")
        << mixed.toUtf8() << mixed << QByteArray("UTF-8") << 0;

    // A UTF-8 list with Latin-1 bytes merged in: read as UTF-8 all the same,
    // each such line reported.
    for (const int lines : {1, 10, 10000}) {
        const QString before = chineseList(lines / 2, 11);
        const QString after = chineseList(lines - lines / 2, 12);
        for (const QString &name : {QStringLiteral("José"), QStringLiteral("Jérôme Lefèvre")}) {
            const QString stray = withNumbers({name});
            QTest::addRow("UTF-8, %d lines and %s in Latin-1", lines, qPrintable(name))
                << before.toUtf8() + latin1(stray) + after.toUtf8()
                << before + latin1ShownInUtf8(stray) + after << QByteArray("UTF-8") << 1;
        }
    }
    // Names Latin-1 can hold, each in Latin-1 after three UTF-8 lines; and
    // a Latin list in Latin-1 but for one name in UTF-8.
    QByteArray manyBytes;
    QString manyText;
    QByteArray latinBytes;
    QString latinText;
    int latin1Names = 0;
    for (qsizetype i = 0; i < LatinNames.size(); ++i) {
        const QString chinese = chineseList(3, quint32(100 + i));
        const QString name = withNumbers({LatinNames[i]});
        if (std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x100; })) {
            ++latin1Names;
            manyBytes += chinese.toUtf8() + latin1(name);
            manyText += chinese + latin1ShownInUtf8(name);
            latinBytes += latin1(name);
            latinText += latin1ShownInUtf8(name);
        } else {
            latinBytes += name.toUtf8();
            latinText += name;
        }
    }
    QTest::newRow("UTF-8 with many Latin-1 bytes")
        << manyBytes << manyText << QByteArray("UTF-8") << latin1Names;
    QTest::newRow("Latin names in Latin-1, one in UTF-8")
        << latinBytes << latinText << QByteArray("UTF-8") << latin1Names;

    // Bytes nothing reads, in a list each encoding reads otherwise.
    const QString names = chineseList(10, 21);
    const qsizetype third = names.indexOf(u'\n', names.indexOf(u'\n') + 1) + 1;
    QTest::newRow("code page 936 with a byte cut off one line")
        << gb18030(names.left(third - 2)) + "\x81" + gb18030(names.mid(third - 2))
        << names.left(third - 2) + QChar::ReplacementCharacter + names.mid(third - 2)
        << QByteArray("GB18030") << 1;
    // The two bytes left of the last character are unreadable, each.
    QTest::newRow("UTF-8 with a byte cut off the last line")
        << (names + QStringLiteral("王五")).toUtf8().chopped(1)
        << names + QStringLiteral("王\uFFFD\uFFFD") << QByteArray("UTF-8") << 1;
    QTest::newRow("code page 936 with a byte cut off the last line")
        << gb18030(names + QStringLiteral("王五")).chopped(1) << names + QStringLiteral("王\uFFFD")
        << QByteArray("GB18030") << 1;
    // A replacement character the file holds is text, not a fault.
    const QString written = QStringLiteral("张三\uFFFD\r\n李四\r\n");
    QTest::newRow("UTF-8 holding a replacement character")
        << written.toUtf8() << written << QByteArray("UTF-8") << 0;
    QTest::newRow("code page 936 holding a replacement character")
        << gb18030(written + QStringLiteral("联通\r\n")) << written + QStringLiteral("联通\r\n")
        << QByteArray("GB18030") << 0;
    QTest::newRow("UTF-8 mark, last character cut short")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("张三\r\n李四").toUtf8().chopped(1)
        << QStringLiteral("张三\r\n李\uFFFD\uFFFD") << QByteArray("UTF-8") << 1;
    QTest::newRow("UTF-16LE mark, lone surrogates on two lines")
        << QByteArray("\xFF\xFE\x00\xD8\r\0\n\0a\0\x00\xDC", 12) << QStringLiteral("\uFFFD\r\na\uFFFD")
        << QByteArray("UTF-16LE") << 2;
    QTest::newRow("UTF-16BE mark, odd last byte")
        << QByteArray("\xFE\xFF\x5F\x20\0\n\x4E", 7) << QStringLiteral("张\n\uFFFD")
        << QByteArray("UTF-16BE") << 1;
    QTest::newRow("UTF-16BE mark and one byte")
        << QByteArray("\xFE\xFF\x01") << QStringLiteral("\uFFFD") << QByteArray("UTF-16BE") << 1;
}

void TestTextFile::corpus()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(int, unreadable);
#ifdef Q_OS_WIN
    // A character outside code page 936 takes four bytes in GB18030, which
    // Windows reads with its code page 54936; wine has no such code page.
    if (!IsValidCodePage(54936) && text.contains(QChar::ReplacementCharacter) && encoding == "GB18030"
        && unreadable == 0)
        QSKIP("wine lacks code page 54936 (GB18030's four-byte characters)");
#endif

    // Neither the system's charset nor the order of the tries decides.
    for (const QByteArray &charset : {QByteArray("UTF-8"), QByteArray("GB18030")}) {
        const DecodedText got = decodeParticipants(bytes, charset);
        if (got.text != text) {
            // The first line that differs, not a 10,000-line dump.
            const QStringList gotLines = got.text.split(u'\n');
            const QStringList lines = text.split(u'\n');
            for (qsizetype i = 0; i < std::min(gotLines.size(), lines.size()); ++i)
                QCOMPARE(gotLines[i], lines[i]);
            QCOMPARE(gotLines.size(), lines.size());
        }
        QCOMPARE(got.encoding, encoding);
        QCOMPARE(got.unreadableLines, unreadable);
    }
}

void TestTextFile::commonNamesValidAsUtf8()
{
    // Every name of the lists above that is valid UTF-8 in code page 936,
    // alone in a file with its number: the shortest lists, the hardest.
    int tried = 0;
    for (const QChar surname : Surnames) {
        for (const QChar given : Given) {
            const QString line = QString(surname) + given + QStringLiteral(" 13800138000\r\n");
            const QByteArray bytes = gb18030(line);
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString asUtf8 = utf8.decode(bytes);
            if (utf8.hasError())
                continue;
            ++tried;
            const DecodedText got = decodeParticipants(bytes, "UTF-8");
            QVERIFY2(got.text == line,
                     qPrintable(QStringLiteral("%1 read as %2").arg(line.trimmed(), got.text.trimmed())));
            QCOMPARE(got.encoding, QByteArray("GB18030"));
        }
    }
    QVERIFY(tried > 0);
}

void TestTextFile::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");

    const QString heading = QStringLiteral("抽奖结果\r\n张三\r\n");
    QTest::newRow("UTF-8, no mark") << heading << QByteArray("UTF-8") << heading.toUtf8();
    QTest::newRow("C locale is UTF-8") << heading << QByteArray("ANSI_X3.4-1968") << heading.toUtf8();
    QTest::newRow("GB18030, no mark")
        << heading << QByteArray("GB18030")
        << QByteArray("\xB3\xE9\xBD\xB1\xBD\xE1\xB9\xFB\r\n\xD5\xC5\xC8\xFD\r\n");
    QTest::newRow("Latin-1 system, Latin text") << QStringLiteral("Jos\u00e9\r\n") << QByteArray("ISO-8859-1")
                                                << QByteArray("Jos\xE9\r\n");
    // Not "????": the whole file falls back to UTF-8, which an import reads
    // back on any system.
    QTest::newRow("Latin-1 system, Chinese names")
        << heading << QByteArray("ISO-8859-1") << heading.toUtf8();
    QTest::newRow("Latin-1 system, one Chinese name among Latin ones")
        << QStringLiteral("Jos\u00e9\r\n张三\r\n") << QByteArray("ISO-8859-1")
        << QStringLiteral("Jos\u00e9\r\n张三\r\n").toUtf8();
}

void TestTextFile::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);

    const QByteArray encoded = encodeText(text, charset);
    QCOMPARE(encoded, bytes);
    QCOMPARE(decodeText(encoded, charset), text);
}

void TestTextFile::readBounds_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<bool>("fits");

    QTest::newRow("empty") << qint64(0) << qint64(4096) << true;
    QTest::newRow("exactly the capacity") << qint64(4096) << qint64(4096) << true;
    QTest::newRow("one byte more") << qint64(4097) << qint64(4096) << false;
    QTest::newRow("several reads' worth") << qint64(300000) << qint64(300000) << true;
    QTest::newRow("several reads' worth, one byte more") << qint64(300001) << qint64(300000) << false;
    // Sparse: refused from its size alone, never read into memory.
    QTest::newRow("2 GB at the program's capacity") << qint64(2) * 1024 * 1024 * 1024
                                                     << MemoCapacity << false;
}

void TestTextFile::readBounds()
{
    QFETCH(qint64, size);
    QFETCH(qint64, capacity);
    QFETCH(bool, fits);

    const QString path = m_dir.filePath(QStringLiteral("bounds.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const bool small = size <= 1024 * 1024;
    if (small)
        QCOMPARE(file.write(pattern(size)), size);
    else
        QVERIFY(file.resize(size));
    file.close();

    QByteArray got;
    const QString error = errorOf([&] { got = readFileBytes(path, capacity); });
    if (fits) {
        QCOMPARE(error, QString());
        QCOMPARE(got, pattern(size));
    } else {
        QCOMPARE(error, QStringLiteral("Text exceeds memo capacity"));
    }
    QVERIFY(QFile::remove(path));
}

void TestTextFile::readOnlyRegularFiles()
{
    // Each refused at once, without waiting for a writer or reading a byte.
    const auto notAFile = [](const QString &path) {
        return QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(shown(path));
    };
#ifdef Q_OS_WIN
    // NUL is a device in every folder; a named pipe whose server has
    // written part of a list and paused.
    const QString device = QDir::current().absoluteFilePath(QStringLiteral("NUL"));
    QCOMPARE(errorOf([&] { readFileBytes(device); }), notAFile(device));

    const QString pipe = QStringLiteral("//./pipe/raffle-test-%1").arg(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeW(reinterpret_cast<const wchar_t *>(shown(pipe).utf16()),
                                     PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                     nullptr);
    QVERIFY(server != INVALID_HANDLE_VALUE);
    const auto closeServer = qScopeGuard([server] { CloseHandle(server); });
    QCOMPARE(errorOf([&] { readFileBytes(pipe); }), notAFile(pipe));
#else
    QCOMPARE(errorOf([] { readFileBytes(QStringLiteral("/dev/zero")); }),
             notAFile(QStringLiteral("/dev/zero")));
    QCOMPARE(errorOf([] { readFileBytes(QStringLiteral("/dev/null")); }),
             notAFile(QStringLiteral("/dev/null")));

    const QString nobody = m_dir.filePath(QStringLiteral("nobody.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(nobody).constData(), 0600), 0);
    QCOMPARE(errorOf([&] { readFileBytes(nobody); }), notAFile(nobody));

    // A writer that has written part of a list and paused.
    const QString paused = m_dir.filePath(QStringLiteral("paused.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(paused).constData(), 0600), 0);
    const int writer = ::open(QFile::encodeName(paused).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY2(writer >= 0, std::strerror(errno));
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    QCOMPARE(::write(writer, "张三\n", 7), ssize_t(7));
    QCOMPARE(errorOf([&] { readFileBytes(paused); }), notAFile(paused));

    const QString socketPath = m_dir.filePath(QStringLiteral("list.sock"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    const auto closeSocket = qScopeGuard([sock] { ::close(sock); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    QVERIFY(socketName.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), socketName.size());
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Opening a socket's name fails on its own; the refusal must say so.
    QVERIFY(errorOf([&] { readFileBytes(socketPath); })
                .startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(socketPath)));
#endif
}

void TestTextFile::readDeepPath()
{
    // Deep OneDrive and network folders give paths past Windows' old limit
    // of 260 characters; a list there reads as one anywhere else does.
    QString folder = m_dir.path();
    while (folder.size() < 300)
        folder += QStringLiteral("/参与名单-第二季度活动-年会抽奖专用文件夹");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/名单.txt");
    QVERIFY(path.size() > 300);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write("zhang\r\nli\r\n");
    file.close();
    QCOMPARE(readFileBytes(path), QByteArray("zhang\r\nli\r\n"));
}

void TestTextFile::folderNamedLikeAFile()
{
    // A file where the journal's folder should be is a failure with its own
    // reason, not a folder that a later file then cannot be made in.
    const QString name = m_dir.filePath(QStringLiteral("journal"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QString why;
    QVERIFY(!plat::os::makeFolder(name, why));
    QVERIFY(!why.isEmpty());
#ifndef Q_OS_WIN
    QCOMPARE(why, reason(ENOTDIR));
#endif

    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    QVERIFY(plat::os::makeFolder(folder, why));
    QVERIFY(plat::os::makeFolder(folder, why));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestTextFile::readCutShort()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file that promises more bytes than it gives, as Linux's sysfs has");
#else
    // Files of the kernel's sysfs say they hold 4096 bytes and give fewer:
    // the same as a list truncated while it is read.
    const QString path = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size == 0)
        QSKIP("no sysfs file that promises more than it gives");
    const QString error = errorOf([&] { readFileBytes(path); });
    QVERIFY2(error.startsWith(QStringLiteral("Cannot open file \"%1\". The file ended after ").arg(path)),
             qPrintable(error));
#endif
}

void TestTextFile::readRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    const QString folder = m_dir.path();
    // Windows words the reason itself, in the language of its desktop.
#ifdef Q_OS_WIN
    const QString notFound = qt_error_string(ERROR_FILE_NOT_FOUND);
#else
    const QString notFound = reason(ENOENT);
#endif
    const QString missing = m_dir.filePath(QStringLiteral("没有这个文件.txt"));
    QTest::newRow("missing") << missing
                             << QStringLiteral("Cannot open file \"%1\". %2").arg(shown(missing), notFound);
    QTest::newRow("directory")
        << folder << QStringLiteral("Cannot open file \"%1\". %2").arg(shown(folder), reason(EISDIR));
    QTest::newRow("relative name shown in full")
        << QStringLiteral("no-such-list.txt")
        << QStringLiteral("Cannot open file \"%1\". %2")
               .arg(shown(QDir::current().absoluteFilePath(QStringLiteral("no-such-list.txt"))), notFound);
}

void TestTextFile::readRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { readFileBytes(path); }), message);
}

void TestTextFile::writeReplacesThroughNewFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("结果.txt"));
    const QByteArray before(5000, 'o');
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }

    // Someone still reading the old results keeps reading all of them: the
    // new file takes the old one's place instead of overwriting it in place.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    const QByteArray after("抽奖结果\r\n");
#ifdef Q_OS_WIN
    // Windows lets no file take the place of one that is open: the save
    // fails with the system's reason, and the old results stay whole.
    QVERIFY(errorOf([&] { writeFileBytes(path, after); })
                .startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(shown(path))));
    QCOMPARE(reader.readAll(), before);
    reader.close();
    QCOMPARE(errorOf([&] { writeFileBytes(path, after); }), QString());
#else
    QCOMPARE(errorOf([&] { writeFileBytes(path, after); }), QString());

    QCOMPARE(reader.readAll(), before);
#endif
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), after);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("结果.txt")});
}

void TestTextFile::writeRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    // Windows words these reasons itself, in its own language: there only
    // the message up to the reason is compared.
#ifdef Q_OS_WIN
    const auto reasonOf = [](int) { return QString(); };
#else
    const auto reasonOf = reason;
#endif
    const QString noFolder = m_dir.filePath(QStringLiteral("没有的文件夹/结果.txt"));
    QTest::newRow("folder does not exist")
        << noFolder << QStringLiteral("Cannot create file \"%1\". %2").arg(shown(noFolder), reasonOf(ENOENT));

    const QString parent = m_dir.filePath(QStringLiteral("a-file.txt"));
    QFile file(parent);
    if (file.open(QIODevice::WriteOnly))
        file.write("keep\r\n");
    const QString underFile = parent + QStringLiteral("/结果.txt");
    QTest::newRow("parent is a file")
        << underFile << QStringLiteral("Cannot create file \"%1\". %2").arg(shown(underFile), reasonOf(ENOTDIR));
}

void TestTextFile::writeRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, message);

    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QString error = errorOf([&] { writeFileBytes(path, "x\r\n"); });
#ifdef Q_OS_WIN
    QVERIFY2(error.startsWith(message) && error.size() > message.size(), qPrintable(error));
#else
    QCOMPARE(error, message);
#endif
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestTextFile::dateTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");

    const QLocale zh(QLocale::Chinese, QLocale::China);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale c = QLocale::c();
    const QDate day(2026, 12, 16);
    const QDateTime afternoon(day, QTime(14, 3, 5));
    const QDateTime midnight(day, QTime(0, 0));

    QTest::newRow("zh_CN") << zh << afternoon << QStringLiteral("2026/12/16 14:03:05");
    QTest::newRow("zh_CN, morning of a short month")
        << zh << QDateTime(QDate(2026, 1, 5), QTime(9, 8, 7)) << QStringLiteral("2026/1/5 09:08:07");
    QTest::newRow("zh_CN midnight") << zh << midnight << QStringLiteral("2026/12/16");
    QTest::newRow("zh_CN midnight and a half second")
        << zh << QDateTime(day, QTime(0, 0, 0, 500)) << QStringLiteral("2026/12/16");
    QTest::newRow("zh_CN one second past midnight")
        << zh << QDateTime(day, QTime(0, 0, 1)) << QStringLiteral("2026/12/16 00:00:01");
    QTest::newRow("zh_CN half past midnight")
        << zh << QDateTime(day, QTime(0, 30)) << QStringLiteral("2026/12/16 00:30:00");
    QTest::newRow("en_US") << us << afternoon << QStringLiteral("12/16/26 2:03:05 PM");
    QTest::newRow("en_US midnight") << us << midnight << QStringLiteral("12/16/26");
    QTest::newRow("C") << c << afternoon << QStringLiteral("16 Dec 2026 14:03:05");
}

void TestTextFile::dateTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(dateTimeText(when, locale), text);
}

void TestTextFile::fileNameSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");

    QTest::newRow("slashes of a date") << QStringLiteral("抽奖结果2026/12/16140305")
                                       << QStringLiteral("抽奖结果2026-12-16140305");
    QTest::newRow("backslashes") << QStringLiteral("a\\b\\c") << QStringLiteral("a-b-c");
    QTest::newRow("dots and dashes stay") << QStringLiteral("抽奖结果16.12.26-1")
                                          << QStringLiteral("抽奖结果16.12.26-1");
#ifdef Q_OS_WIN
    QTest::newRow("Windows reserved") << QStringLiteral("a<b>c:d\"e|f?g*h")
                                      << QStringLiteral("a-b-c-d-e-f-g-h");
#else
    QTest::newRow("only slashes are reserved here") << QStringLiteral("a<b>c:d\"e|f?g*h")
                                                    << QStringLiteral("a<b>c:d\"e|f?g*h");
#endif
}

void TestTextFile::fileNameSafe()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(plat::fileNameSafe(name), safe);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
