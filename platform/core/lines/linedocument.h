#pragma once

#include "platform/core/lines/linebox.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace plat {

// One change of a LineDocument, as a view needs it to follow: the list as it
// was, and where it changed. Positions are in `before` unless said otherwise.
struct LineChange
{
    enum class Kind {
        Replaced,     // `from`..`to` gave way to text that ends at `end` (in the new list)
        Appended,     // `line` went in after the last counted line
        LineDeleted,  // `from`..`to`, one line with its break (or the last line's text), went
        EqualRemoved, // every line equal to `line` went: blocks `removed`, in order
        Reset         // the whole list was put in place of the old one
    };
    Kind kind = Kind::Reset;
    LineStore before;
    TextPos from;
    TextPos to;
    TextPos end;
    QString line;
    std::vector<int> removed;
};

// A list of lines as data: the participant pool that the draw, an import, the
// clear button and a restore change, and that a box shows, as a text editor
// shows its document. Every state is published at once to a mirror that
// another thread reads (the rolling worker), and every change is reported to
// the views, so that whoever changed it, each view keeps its insertion point,
// selection and the name being composed on the entry they were on.
//
// Views and the program edit it on the UI thread only.
class LineDocument : public QObject, public LineBox
{
    Q_OBJECT

public:
    explicit LineDocument(QObject *parent = nullptr);

    int count() const override { return m_store.count(); }
    QString line(int index) const override { return m_store.line(index); }
    void append(const QString &line) override;
    void deleteLine(int index) override;
    QString text() const override { return m_store.text(); }
    void setText(const QString &text) override;
    void removeEqual(const QString &line) override;
    // setText() of a list already split into lines, as an import reads it
    // off the UI thread: a cost that does not grow with the list.
    void setLines(std::shared_ptr<const LineTable> lines);
    // Puts `text` in place of what lies between `from` and `to`, as typing,
    // a paste or a cut does; every CR, LF and CR LF in it becomes a break.
    // Gives the position just after the inserted text.
    TextPos replace(TextPos from, TextPos to, QStringView text);

    // The whole text is empty; cheaper than asking for the text.
    bool isEmpty() const { return m_store.isEmpty(); }
    const LineStore &store() const { return m_store; }
    // Every state of the list, for readers on other threads.
    const LineMirror &published() const { return m_published; }

signals:
    // After every change, on the UI thread, the new state already published.
    void changed(const plat::LineChange &change);

private:
    void changedFrom(LineChange change);

    LineStore m_store;
    LineMirror m_published;
};

} // namespace plat
