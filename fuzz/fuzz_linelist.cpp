// The line list rules: a program of edits read from the input runs on the
// compact line store and on a model that keeps the box's one text and
// applies each rule to that text, as a multi-line box would. After every
// edit both must show the same lines and the same text. The same edits also
// reach a line mirror, replaced whole or block range by block range, which
// must then read and search its lines as the model does.

#include "compactlines.h"
#include "fuzzcheck.h"
#include "linemirror.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <climits>
#include <cstdint>
#include <string_view>

using namespace std::literals;

namespace {

const QString CrLf = QStringLiteral("\r\n");

class TextModel
{
public:
    const QString &text() const { return m_text; }

    // Pieces between breaks; an empty text is one empty piece.
    const QStringList &blocks() const { return m_blocks; }

    // A final break leaves an empty last piece, which is no line.
    int count() const
    {
        if (m_text.isEmpty())
            return 0;
        return static_cast<int>(m_blocks.size()) - (m_blocks.constLast().isEmpty() ? 1 : 0);
    }

    QString line(int index) const
    {
        if (index < 0 || index >= count())
            return {};
        return m_blocks.at(index);
    }

    void setText(const QString &text)
    {
        m_text = text;
        m_text.replace(CrLf, QStringLiteral("\n"));
        m_text.replace(u'\r', u'\n');
        m_text.replace(QStringLiteral("\n"), CrLf);
        split();
    }

    void append(const QString &line)
    {
        if (!m_text.isEmpty() && !m_text.endsWith(CrLf))
            m_text += CrLf;
        m_text += line + CrLf;
        split();
    }

    // The line goes with the break after it; a last line without one leaves
    // the break before it in place.
    void deleteLine(int index)
    {
        if (index < 0 || index >= count())
            return;
        qsizetype start = 0;
        for (int k = 0; k < index; ++k)
            start += m_blocks[k].size() + 2;
        const qsizetype length = m_blocks[index].size();
        const bool breakFollows = start + length < m_text.size();
        m_text.remove(start, length + (breakFollows ? 2 : 0));
        split();
    }

    void removeEqual(const QString &line)
    {
        for (int i = count() - 1; i >= 0; --i) {
            if (this->line(i) == line)
                deleteLine(i);
        }
    }

private:
    void split() { m_blocks = m_text.split(CrLf); }

    QString m_text;
    QStringList m_blocks{QString()};
};

// Short texts over a few characters that matter: breaks of every kind, a
// byte-order mark (which UTF-8 decoders like to drop), a paragraph
// separator, NUL, a character outside the BMP, and letters that repeat so
// that lines often compare equal.
QString fuzzText(FuzzedDataProvider &in, bool withBreaks)
{
    static constexpr std::u16string_view pieces[] = {
        u"a"sv,  u"b"sv,          u" "sv,  u"中"sv, u"\uFEFF"sv, u"\u2029"sv,
        u"\0"sv, u"\U0001F600"sv, u"\r"sv, u"\n"sv, u"\r\n"sv, // breaks last
    };
    constexpr int all = sizeof pieces / sizeof *pieces;
    const int usable = withBreaks ? all : all - 3;
    QString text;
    const int n = in.ConsumeIntegralInRange(0, 12);
    for (int k = 0; k < n; ++k) {
        const auto piece = pieces[in.ConsumeIntegralInRange(0, usable - 1)];
        text += QStringView(piece.data(), static_cast<qsizetype>(piece.size()));
    }
    return text;
}

int fuzzIndex(FuzzedDataProvider &in, int count)
{
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        return in.ConsumeIntegral<int>();
    return in.ConsumeIntegralInRange(-2, count + 1);
}

void compare(const plat::CompactLines &box, const TextModel &model, const char *after)
{
    const QString context = QStringLiteral("after %1, model text %2")
                                .arg(QString::fromLatin1(after), fuzz::visible(model.text()));
    const int n = model.count();
    FUZZ_CHECK(box.count() == n, QStringLiteral("count %1, ").arg(box.count()) + context);
    for (int i = 0; i < n; ++i)
        FUZZ_CHECK(box.line(i) == model.line(i),
                   QStringLiteral("line %1 is %2, ").arg(i).arg(fuzz::visible(box.line(i))) +
                       context);
    for (const int outside : {-1, n, n + 1, INT_MIN, INT_MAX})
        FUZZ_CHECK(box.line(outside).isEmpty(), QStringLiteral("line %1, ").arg(outside) + context);
    const QString text = box.text();
    FUZZ_CHECK(text == model.text(),
               QStringLiteral("text ") + fuzz::visible(text) + QStringLiteral(", ") + context);
    FUZZ_CHECK(fuzz::onlyCrLfBreaks(text), context);
}

// Brings the mirror up to the model's blocks, either whole or by replacing
// one range of blocks. The range is the one that changed, widened by a
// fuzzed number of unchanged blocks on each side, as a caller may do.
void follow(plat::LineMirror &mirror, QStringList &mirrored, const TextModel &model,
            FuzzedDataProvider &in)
{
    const QStringList &now = model.blocks();
    if (in.ConsumeBool()) {
        mirror.reset(now);
    } else {
        qsizetype head = 0;
        while (head < mirrored.size() && head < now.size() && mirrored[head] == now[head])
            ++head;
        qsizetype tail = 0;
        while (tail < mirrored.size() - head && tail < now.size() - head &&
               mirrored[mirrored.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        head -= in.ConsumeIntegralInRange<qsizetype>(0, head);
        tail -= in.ConsumeIntegralInRange<qsizetype>(0, tail);
        mirror.replaceBlocks(static_cast<int>(head),
                             static_cast<int>(mirrored.size() - head - tail),
                             now.mid(head, now.size() - head - tail));
    }
    mirrored = now;

    const QString context = QStringLiteral("mirror, model text ") + fuzz::visible(model.text());
    FUZZ_CHECK(mirror.blocks() == now, context);
    const int n = model.count();
    FUZZ_CHECK(mirror.count() == n, QStringLiteral("count %1, ").arg(mirror.count()) + context);
    for (int i = 0; i < n; ++i)
        FUZZ_CHECK(mirror.line(i) == model.line(i), QStringLiteral("line %1, ").arg(i) + context);
    for (const int outside : {-1, n, INT_MIN, INT_MAX})
        FUZZ_CHECK(mirror.line(outside).isEmpty(),
                   QStringLiteral("line %1, ").arg(outside) + context);

    // Where the winner to remove stands, as the worker's copy finds it.
    const QString probe = in.ConsumeBool() ? model.line(fuzzIndex(in, n)) : fuzzText(in, true);
    QList<int> expected;
    for (int i = 0; i < n; ++i) {
        if (model.line(i) == probe)
            expected.append(i);
    }
    FUZZ_CHECK(mirror.indexesOf(probe) == expected, QStringLiteral("indexes of ") +
                                                        fuzz::visible(probe) +
                                                        QStringLiteral(", ") + context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    plat::CompactLines box;
    TextModel model;
    plat::LineMirror mirror;
    QStringList mirrored{QString()};

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const char *op = "";
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: {
            op = "setText";
            const QString text = fuzzText(in, true);
            box.setText(text);
            model.setText(text);
            break;
        }
        case 1: {
            // Any text at all, as a pasted or imported one may be.
            op = "setText (bytes)";
            const std::string bytes = in.ConsumeRandomLengthString(64);
            const QString text =
                QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            box.setText(text);
            model.setText(text);
            break;
        }
        case 2: {
            op = "append";
            const QString line = fuzzText(in, false);
            box.append(line);
            model.append(line);
            break;
        }
        case 3: {
            op = "deleteLine";
            const int index = fuzzIndex(in, model.count());
            box.deleteLine(index);
            model.deleteLine(index);
            break;
        }
        case 4: {
            op = "removeEqual (a line)";
            const QString line = model.line(fuzzIndex(in, model.count()));
            box.removeEqual(line);
            model.removeEqual(line);
            break;
        }
        case 5: {
            op = "removeEqual";
            const QString line = fuzzText(in, true);
            box.removeEqual(line);
            model.removeEqual(line);
            break;
        }
        }
        compare(box, model, op);
        follow(mirror, mirrored, model, in);
    }
    return 0;
}
