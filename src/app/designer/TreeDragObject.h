#pragma once

#include <QMimeData>
#include <QPersistentModelIndex>

// What a tree view carries while the organiser drags one of its nodes. It
// holds the node's place in the tree model, which follows rows moved or
// removed meanwhile and turns invalid when the node is gone, never a
// pointer into the exam tree.
class TreeDragObject : public QMimeData
{
    Q_OBJECT
public:
    // The format by which the trees know their own drags.
    static constexpr const char* MimeType = "application/x-tessarin-tree-node";

    explicit TreeDragObject(const QModelIndex& node);

    const QPersistentModelIndex& draggedNode() const { return m_node; }

    // The drag object behind data, or null when data came from elsewhere.
    static const TreeDragObject* from(const QMimeData* data);

private:
    QPersistentModelIndex m_node;
};
