#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

class QTreeView;
class UploadExam;
class UploadExamManager;

// The uploaded exams as a tree of two roots, "Active exams" and "Non-active
// exams", each holding the exams of its kind in list order. Exam rows refer
// to the manager's exams without owning them: the tree must be rebuilt
// whenever the manager's list is.
class UploadExamsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Root
    {
        ActiveRoot,
        NonActiveRoot,
        RootCount
    };

    explicit UploadExamsModel(QObject* parent = nullptr);

    // Replaces every row by the manager's current list.
    void build(const UploadExamManager& manager);
    // The exam of an index; null for a root or an invalid index.
    UploadExam* exam(const QModelIndex& index) const;
    // The index of the exam with this ID: the active root's children are
    // searched first, then the other root's; invalid when absent.
    QModelIndex findUploadExamNode(qint64 id) const;
    // Images of the exam rows: 0 not active, 1 active.
    static const QList<QIcon>& images();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // The internal id of an exam row is its root's number plus one; roots have 0.
    static bool isRoot(const QModelIndex& index) { return index.internalId() == 0; }

    QList<UploadExam*> m_exams[RootCount];
};

// Empties the tree's model and fills it again from the manager, both roots
// expanded. The tree's model must be an UploadExamsModel.
void initUploadExamsTree(const UploadExamManager& manager, QTreeView& tree);
