#pragma once

#include "platform/core/lines/linestore.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace plat {

// The edit history of a ListMemo: the operator's own edits, taken back and
// done again. Each step holds only the text its edit took out and put in, so
// an edit of a million entries costs the history no more than the edit.
class ListMemoHistory
{
public:
    // One undoable edit: what lay between `from` and `removedEnd` was
    // replaced by what now lies between `from` and `insertedEnd`.
    struct Step
    {
        TextPos from;
        TextPos removedEnd;
        TextPos insertedEnd;
        QString removed;
        QString inserted;
        bool typing = false;
        bool withNext = false; // undone and redone together with the step after it
    };
    // Puts `text` in place of what lies between `from` and `to` in the box,
    // and gives the position just after it.
    using Replace = std::function<TextPos(TextPos from, TextPos to, QStringView text)>;

    void clear();
    void record(Step step);
    // The last step that was recorded is undone and redone with the next one.
    void joinWithNext();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void undo(const Replace &replace);
    void redo(const Replace &replace);
    // While an undo or a redo puts text back: those edits are not recorded.
    bool isReplaying() const { return m_replaying; }

private:
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_replaying = false;
};

} // namespace plat
