/*
 * Presents the manager's uploaded exams to a tree view as two fixed roots with the exams sorted
 * under them by their active flag. initUploadExamsTree starts a rebuild, which refills the two
 * pointer lists inside a model reset; the view then asks back for indexes, counts, texts and
 * icons. Each index carries its root in the internal id, so parent() and exam() work from the
 * index alone.
 */
#include "UploadExamsModel.h"

#include "MessageTable.h"
#include "UploadExamManager.h"

#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTreeView>

namespace {

QIcon dot(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(color);
    // The circle spans 2.5 to 13.5 both ways, which centres it in the 16 pixels and leaves room
    // for the outline.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

UploadExamsModel::UploadExamsModel(QObject* parent) : QAbstractItemModel(parent) {}

const QList<QIcon>& UploadExamsModel::images()
{
    static const QList<QIcon> images{dot(QColor(0xA0, 0xA0, 0xA0)), dot(QColor(0x2E, 0xA0, 0x43))};
    return images;
}

void UploadExamsModel::build(const UploadExamManager& manager)
{
    beginResetModel();
    for (auto& exams : m_exams)
        exams.clear();
    // The flag picks the root only here: an exam whose flag changes later keeps its place until
    // the next build, while data() reads its icon from the current flag.
    for (const auto& exam : manager.uploadExams)
        m_exams[exam->active ? ActiveRoot : NonActiveRoot].append(exam.get());
    endResetModel();
}

UploadExam* UploadExamsModel::exam(const QModelIndex& index) const
{
    if (!index.isValid() || isRoot(index))
        return nullptr;
    // Internal id 2 leads to list 1, the non-active exams; value() yields null for a row past the
    // end.
    return m_exams[index.internalId() - 1].value(index.row());
}

QModelIndex UploadExamsModel::findUploadExamNode(qint64 id) const
{
    for (int root = 0; root < RootCount; ++root)
        for (int row = 0; row < m_exams[root].size(); ++row)
            if (m_exams[root][row]->id == id)
                return createIndex(row, 0, quintptr(root + 1));
    return {};
}

QModelIndex UploadExamsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // The parent can only be a root here: exam rows report no children, so hasIndex has already
    // refused them.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex UploadExamsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || isRoot(child))
        return {};
    // An exam with internal id 2 gets the root in row 1.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int UploadExamsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return RootCount;
    if (isRoot(parent) && parent.column() == 0)
        return int(m_exams[parent.row()].size());
    return 0;
}

int UploadExamsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant UploadExamsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const UploadExam* uploaded = exam(index);
    switch (role) {
    case Qt::DisplayRole:
        if (!uploaded)
            return messageText(index.row() == ActiveRoot ? msg::ActiveExams : msg::NonActiveExams);
        return QStringLiteral("%1 { %2 }").arg(uploaded->exam, uploaded->exKey);
    case Qt::ToolTipRole:
        // The whole text where the tree elides it. A tool tip takes text
        // that looks like markup as markup: the exam's name is escaped.
        return Qt::convertFromPlainText(data(index, Qt::DisplayRole).toString());
    case Qt::DecorationRole:
        if (uploaded)
            return images().at(uploaded->active ? 1 : 0);
        return {};
    default:
        return {};
    }
}

void initUploadExamsTree(const UploadExamManager& manager, QTreeView& tree)
{
    auto* model = qobject_cast<UploadExamsModel*>(tree.model());
    Q_ASSERT(model);
    model->build(manager);
    // The reset has collapsed the view, so the roots are opened again after each build.
    tree.expandAll();
}
