#pragma once

// What the suites without a window use for a participant list: the lines of
// any list, and a list kept as the window's box keeps it.

#include "platform/core/lines/linebox.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"

#include <QStringList>

// The lines of a box, a store or a mirror, in order.
template <typename Lines> QStringList linesOf(const Lines &lines)
{
    QStringList out;
    for (int i = 0; i < lines.count(); ++i)
        out << lines.line(i);
    return out;
}

// A participant list as the window's box keeps it: every edit is published
// at once, where the worker reads it.
class Participants final : public plat::LineBox
{
public:
    int count() const override { return m_store.count(); }
    QString line(int index) const override { return m_store.line(index); }
    void append(const QString &line) override
    {
        edited([&] { m_store.append(line); });
    }
    void deleteLine(int index) override
    {
        edited([&] { m_store.deleteLine(index); });
    }
    QString text() const override { return m_store.text(); }
    void setText(const QString &text) override
    {
        edited([&] { m_store.setText(text); });
    }
    void removeEqual(const QString &line) override
    {
        edited([&] { m_store.removeEqual(line); });
    }
    // As typing, a paste or a cut does it.
    void replace(plat::TextPos from, plat::TextPos to, const QString &text)
    {
        edited([&] { m_store.replace(from, to, text); });
    }

    QStringList lines() const { return linesOf(*this); }
    const plat::LineMirror &published() const { return m_published; }

private:
    template <typename Edit> void edited(Edit edit)
    {
        edit();
        m_published.publish(m_store.table());
    }

    plat::LineStore m_store;
    plat::LineMirror m_published;
};
