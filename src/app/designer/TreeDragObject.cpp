/*
 * Marks a drag with an empty MIME entry; the node travels in the object.
 */
#include "TreeDragObject.h"

TreeDragObject::TreeDragObject(const QModelIndex& node) : m_node(node)
{
    setData(QString::fromLatin1(MimeType), QByteArray());
}

const TreeDragObject* TreeDragObject::from(const QMimeData* data)
{
    return qobject_cast<const TreeDragObject*>(data);
}
