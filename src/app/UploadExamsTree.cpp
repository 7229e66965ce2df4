/*
 * Presents the exams of an upload manager as a two-level tree: top rows that group them by their
 * Active flag, and the exams beneath. Build sorts plain pointers into one list per top row, so the
 * exams must outlive their use here, and a changed flag moves an exam only at the next Build. An
 * index keeps its place in its id: 0 for a top row, the top row's number plus 1 for an exam.
 */
#include "UploadExamsTree.h"

#include "MessageTable.h"
#include "UnitUploadExamManager.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeView>

namespace {

QIcon Dot(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

TUploadExamsModel::TUploadExamsModel(QObject* parent) : QAbstractItemModel(parent) {}

const QList<QIcon>& TUploadExamsModel::Images()
{
    // Built on the first call rather than at program start, because a QPixmap needs the running
    // application. data() relies on the order: 0 is grey, 1 is the green dot of active exams.
    static const QList<QIcon> images{Dot(QColor(0xA0, 0xA0, 0xA0)), Dot(QColor(0x2E, 0xA0, 0x43))};
    return images;
}

void TUploadExamsModel::Build(const TUploadExamManager& manager)
{
    beginResetModel();
    for (auto& exams : fExams)
        exams.clear();
    for (const auto& exam : manager.UploadExams)
        fExams[exam->Active ? ActiveRoot : NonActiveRoot].append(exam.get());
    endResetModel();
}

TUploadExam* TUploadExamsModel::Exam(const QModelIndex& index) const
{
    if (!index.isValid() || IsRoot(index))
        return nullptr;
    // Id 2 with row 3 gives the fourth exam of list 1; value() yields null for a row past the end.
    return fExams[index.internalId() - 1].value(index.row());
}

QModelIndex TUploadExamsModel::FindUploadExamNode(qint64 ID) const
{
    for (int root = 0; root < RootCount; ++root)
        for (int row = 0; row < fExams[root].size(); ++row)
            if (fExams[root][row]->ID == ID)
                return createIndex(row, 0, quintptr(root + 1));
    return {};
}

QModelIndex TUploadExamsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // Only a top row gets here as parent, since rowCount gives exams no children for hasIndex to
    // accept. Under top row 1 the id becomes 2, which parent() turns back into row 1.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex TUploadExamsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || IsRoot(child))
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TUploadExamsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return RootCount;
    if (IsRoot(parent) && parent.column() == 0)
        return int(fExams[parent.row()].size());
    return 0;
}

int TUploadExamsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TUploadExamsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TUploadExam* exam = Exam(index);
    switch (role) {
    case Qt::DisplayRole:
        if (!exam)
            return MessageText(index.row() == ActiveRoot ? msg::ActiveExams : msg::NonActiveExams);
        return QStringLiteral("%1 { %2 }").arg(exam->Exam, exam->ExKey);
    case Qt::DecorationRole:
        if (exam)
            return Images().at(exam->Active ? 1 : 0);
        return {};
    default:
        return {};
    }
}

void InitUploadExamsTree(const TUploadExamManager& manager, QTreeView& tree)
{
    // The view must already hold this model directly; with a proxy in between the cast would give
    // null.
    auto* model = qobject_cast<TUploadExamsModel*>(tree.model());
    Q_ASSERT(model);
    model->Build(manager);
    // The model reset in Build collapses the tree, so it is opened again each time.
    tree.expandAll();
}
