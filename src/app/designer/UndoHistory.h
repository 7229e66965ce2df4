#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// The undo and redo history of the page editors: snapshots of what was
// edited, oldest first, and a cursor on the current one. The first snapshot
// is the base state that cannot be undone. Snapshots are shared byte arrays:
// a snapshot handed in or out costs no copy until one side changes it, and
// changing it never reaches the other side.
class UndoHistory
{
public:
    // Records a snapshot as the newest; the snapshots after the cursor (the
    // redo branch) are dropped first.
    void add(const QByteArray& snapshot);
    // Moves the cursor back or forward and returns the snapshot there;
    // nothing when the move is not possible.
    std::optional<QByteArray> undo();
    std::optional<QByteArray> redo();
    bool undoAble() const { return m_cursor > 0; }
    bool redoAble() const { return m_cursor < m_snapshots.size() - 1; }
    void clear();

    qsizetype count() const { return m_snapshots.size(); }
    // -1 when the history is empty.
    qsizetype cursor() const { return m_cursor; }

private:
    QList<QByteArray> m_snapshots;
    qsizetype m_cursor = -1;
};

// The program's one history, created and freed by the main window.
extern UndoHistory* undoHistory;
