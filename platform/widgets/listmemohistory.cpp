/*
 * Moves steps between an undo and a redo stack, with the latest step at the back of each. A newly
 * recorded edit empties the redo stack; replayed steps are pushed directly, not through record(),
 * which would discard the rest. The text itself is changed by the caller's callback, whose
 * returned position updates the step.
 */
#include "platform/widgets/listmemohistory.h"

#include <utility>

namespace plat {

void ListMemoHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
}

void ListMemoHistory::record(Step step)
{
    m_redo.clear();
    // Letters typed one after another are taken back together, as a word.
    // So are characters deleted one after another by Backspace or Delete.
    if (step.typing && !m_undo.empty()) {
        Step &last = m_undo.back();
        const bool inserting = !step.inserted.isEmpty();
        if (last.typing && !last.withNext && inserting == !last.inserted.isEmpty()) {
            if (inserting && last.insertedEnd == step.from) {
                last.inserted += step.inserted;
                last.insertedEnd = step.insertedEnd;
                return;
            }
            // Removing 4 to 5 and then 3 to 4 becomes one step from 3. removedEnd may stay behind,
            // as undo() sets it before redo() reads it.
            if (!inserting && last.from == step.removedEnd) { // Backspace
                last.removed.prepend(step.removed);
                last.from = last.insertedEnd = step.from;
                return;
            }
            if (!inserting && last.from == step.from) { // Delete
                last.removed += step.removed;
                return;
            }
        }
    }
    m_undo.push_back(std::move(step));
}

void ListMemoHistory::joinWithNext()
{
    m_undo.back().withNext = true;
}

void ListMemoHistory::undo(const Replace &replace)
{
    m_replaying = true;
    do {
        // Needs a step to undo: the stack is not tested before the first pass.
        Step step = std::move(m_undo.back());
        m_undo.pop_back();
        step.removedEnd = replace(step.from, step.insertedEnd, step.removed);
        m_redo.push_back(std::move(step));
    } while (!m_undo.empty() && m_undo.back().withNext);
    m_replaying = false;
}

void ListMemoHistory::redo(const Replace &replace)
{
    m_replaying = true;
    bool more = true;
    while (more && !m_redo.empty()) {
        Step step = std::move(m_redo.back());
        m_redo.pop_back();
        step.insertedEnd = replace(step.from, step.removedEnd, step.inserted);
        more = step.withNext;
        m_undo.push_back(std::move(step));
    }
    m_replaying = false;
}

} // namespace plat
