#include "platform/core/lines/linedocument.h"

namespace plat {

LineDocument::LineDocument(QObject *parent) : QObject(parent)
{
    m_published.publish(m_store.table());
}

void LineDocument::append(const QString &line)
{
    LineChange change;
    change.kind = LineChange::Kind::Appended;
    change.before = m_store;
    change.line = line;
    m_store.append(line);
    changedFrom(std::move(change));
}

void LineDocument::deleteLine(int index)
{
    if (index < 0 || index >= count())
        return;
    LineChange change;
    change.kind = LineChange::Kind::LineDeleted;
    change.before = m_store;
    change.from = {index, 0};
    // A last line without a break loses only its text: the break before it stays.
    change.to = index + 1 < m_store.blockCount()
                    ? TextPos{index + 1, 0}
                    : TextPos{index, static_cast<int>(m_store.block(index).size())};
    m_store.replace(change.from, change.to, {});
    change.end = change.from;
    changedFrom(std::move(change));
}

void LineDocument::setText(const QString &text)
{
    setLines(LineTable::parse(text));
}

void LineDocument::setLines(std::shared_ptr<const LineTable> lines)
{
    LineChange change;
    change.kind = LineChange::Kind::Reset;
    change.before = m_store;
    m_store.setTable(std::move(lines));
    changedFrom(std::move(change));
}

void LineDocument::removeEqual(const QString &line)
{
    LineChange change;
    change.kind = LineChange::Kind::EqualRemoved;
    change.before = m_store;
    change.line = line;
    change.removed = m_store.removeEqualLines(line);
    // Told even when nothing was equal: a view forgets the operator's undo
    // all the same, so that an undo cannot bring back a winner whose line
    // the operator had just taken out.
    changedFrom(std::move(change));
}

TextPos LineDocument::replace(TextPos from, TextPos to, QStringView text)
{
    LineChange change;
    change.kind = LineChange::Kind::Replaced;
    change.before = m_store;
    change.from = from;
    change.to = to;
    change.end = m_store.replace(from, to, text);
    const TextPos end = change.end;
    changedFrom(std::move(change));
    return end;
}

void LineDocument::changedFrom(LineChange change)
{
    // Published before any view hears of it: whatever a view does next, the
    // worker already reads the list the operator sees.
    m_published.publish(m_store.table());
    emit changed(change);
}

} // namespace plat
