// The line list rules: a program of edits read from the input runs on the
// two line stores (the compact one of the rolling list, the chunked one of
// the participant list) and on a model that keeps the box's one text and
// applies each rule to that text, as a multi-line box would. After every
// edit all must show the same lines and the same text. The chunked store
// also takes the edits an operator makes, any stretch of text replaced by
// any text, and publishes each state to a line mirror, which must then read
// as the model does.

#include "fuzz/fuzzcheck.h"
#include "platform/core/lines/compactlines.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <algorithm>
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

    // Offset in the text of a column of a block.
    qsizetype offsetOf(int block, int column) const
    {
        qsizetype at = 0;
        for (int k = 0; k < block; ++k)
            at += m_blocks[k].size() + 2;
        return at + column;
    }

    // What lies between the two offsets gives way to `text`, its breaks made CR LF.
    void replace(qsizetype from, qsizetype to, const QString &text)
    {
        QString inserted = text;
        inserted.replace(CrLf, QStringLiteral("\n"));
        inserted.replace(u'\r', u'\n');
        inserted.replace(QStringLiteral("\n"), CrLf);
        m_text = m_text.left(from) + inserted + m_text.mid(to);
        split();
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

void compare(const plat::LineBox &box, const TextModel &model, const char *after)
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

// The mirror, given the store's latest state, reads as the model does.
void follow(plat::LineMirror &mirror, const plat::LineStore &store, const TextModel &model)
{
    mirror.publish(store.table());
    const QString context = QStringLiteral("mirror, model text ") + fuzz::visible(model.text());
    const int n = model.count();
    FUZZ_CHECK(mirror.count() == n, QStringLiteral("count %1, ").arg(mirror.count()) + context);
    for (int i = 0; i < n; ++i)
        FUZZ_CHECK(mirror.line(i) == model.line(i), QStringLiteral("line %1, ").arg(i) + context);
    for (const int outside : {-1, n, INT_MIN, INT_MAX})
        FUZZ_CHECK(mirror.line(outside).isEmpty(),
                   QStringLiteral("line %1, ").arg(outside) + context);
    FUZZ_CHECK(store.blockCount() == model.blocks().size(), context);
    FUZZ_CHECK(store.length() == model.text().size(), context);
}

// A position in the store's text, fuzzed.
plat::TextPos fuzzPos(FuzzedDataProvider &in, const TextModel &model)
{
    const auto blocks = static_cast<int>(model.blocks().size());
    const int block = in.ConsumeIntegralInRange(0, blocks - 1);
    const QString &text = model.blocks()[block];
    int column = in.ConsumeIntegralInRange(0, static_cast<int>(text.size()));
    // The box's insertion point never stands inside a surrogate pair.
    if (column > 0 && column < text.size() && text[column - 1].isHighSurrogate() &&
        text[column].isLowSurrogate())
        --column;
    return {block, column};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    plat::CompactLines box;
    plat::LineStore store;
    TextModel model;
    plat::LineMirror mirror;

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const char *op = "";
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            op = "setText";
            const QString text = fuzzText(in, true);
            box.setText(text);
            store.setText(text);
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
            store.setText(text);
            model.setText(text);
            break;
        }
        case 2: {
            op = "append";
            const QString line = fuzzText(in, false);
            box.append(line);
            store.append(line);
            model.append(line);
            break;
        }
        case 3: {
            op = "deleteLine";
            const int index = fuzzIndex(in, model.count());
            box.deleteLine(index);
            store.deleteLine(index);
            model.deleteLine(index);
            break;
        }
        case 4: {
            op = "removeEqual (a line)";
            const QString line = model.line(fuzzIndex(in, model.count()));
            box.removeEqual(line);
            store.removeEqual(line);
            model.removeEqual(line);
            break;
        }
        case 5: {
            op = "removeEqual";
            const QString line = fuzzText(in, true);
            box.removeEqual(line);
            store.removeEqual(line);
            model.removeEqual(line);
            break;
        }
        case 6: {
            op = "replace";
            const plat::TextPos from = fuzzPos(in, model);
            const plat::TextPos to = fuzzPos(in, model);
            const QString text = fuzzText(in, true);
            const plat::TextPos after = store.replace(from, to, text);
            const auto [a, b] = std::minmax(from, to);
            model.replace(model.offsetOf(a.block, a.column), model.offsetOf(b.block, b.column),
                          text);
            box.setText(model.text());
            // Operations the box is built on: the position after the
            // inserted text, and the offsets an accessibility client uses.
            QString inserted = text;
            inserted.replace(CrLf, QStringLiteral("\n"))
                .replace(u'\r', u'\n')
                .replace(QStringLiteral("\n"), CrLf);
            const qsizetype end = model.offsetOf(a.block, a.column) + inserted.size();
            FUZZ_CHECK(store.offsetOf(after) == end,
                       QStringLiteral("after replace, ") + fuzz::visible(model.text()));
            FUZZ_CHECK(store.posAt(end) == after,
                       QStringLiteral("posAt, ") + fuzz::visible(model.text()));
            FUZZ_CHECK(store.textRange(0, store.length()) == model.text(),
                       fuzz::visible(model.text()));
            break;
        }
        }
        compare(box, model, op);
        compare(store, model, op);
        follow(mirror, store, model);
    }
    return 0;
}
