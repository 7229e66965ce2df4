/*
 * Steps a cursor through a list of snapshots, within undoAble() and redoAble().
 */
#include "UndoHistory.h"

UndoHistory* undoHistory = nullptr;

void UndoHistory::add(const QByteArray& snapshot)
{
    // With 4 snapshots and the cursor at 1, 2 stay; an empty history keeps 0.
    m_snapshots.resize(m_cursor + 1);
    m_snapshots.append(snapshot);
    m_cursor = m_snapshots.size() - 1;
}

std::optional<QByteArray> UndoHistory::undo()
{
    if (!undoAble())
        return std::nullopt;
    return m_snapshots.at(--m_cursor);
}

std::optional<QByteArray> UndoHistory::redo()
{
    if (!redoAble())
        return std::nullopt;
    return m_snapshots.at(++m_cursor);
}

void UndoHistory::clear()
{
    m_snapshots.clear();
    m_cursor = -1;
}
