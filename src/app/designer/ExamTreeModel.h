#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

class ExamNode;
class HeaderFooter;
class Page;
class Question;

// What one row of an exam tree refers to: an exam node (root, subject or
// folder, question) or, below a question, its header, one of its pages or
// its footer. The tree never owns it.
using TreeObject = std::variant<ExamNode*, HeaderFooter*, Page*>;

// The state of a row's check box. The disabled states keep their mark but
// cannot be clicked.
enum class CheckMark : quint8
{
    None, // no check box
    Unchecked,
    Checked,
    UncheckedDisabled,
    CheckedDisabled
};

// How much of the exam tree a fill shows below each question.
enum class TreeShape : quint8
{
    // The designer's project tree: a question shows its header, its pages
    // and its footer.
    Designer,
    // The question-base tree and both trees of the make-exam window:
    // questions have no rows below them (a question-base question gets
    // them when its content is loaded).
    Nodes
};

// The exam tree (or a part of it) as rows of a tree view. Each row refers to
// one model object; finding the row of an object is a hash look-up. The
// model keeps the rows' check boxes, which follow the model's checked flags
// only when the owner copies them over (doNodeCheck and its relatives), as
// the tree views of the program always did.
//
// Texts and images come from functions the owner may replace: by default a
// row shows the designer's texts and the images 0 root, 1 subject or
// folder, 2 question, 3 header, 4 page of a question, 5 footer.
class ExamTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The number of the image a row shows; -1 for none.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    // The row's CheckMark, as an integer.
    static constexpr int CheckMarkRole = Qt::UserRole + 2;

    using TextFunction = std::function<QString(const ExamTreeModel&, const QModelIndex&)>;
    using ImageFunction = std::function<int(const ExamTreeModel&, const QModelIndex&)>;
    // Dragging rows inside the same tree (the drag is a TreeDragObject): whether a row may start a
    // drag, whether a dragged row may be dropped on a target row, and the drop itself (false when
    // it did nothing).
    struct DragRules
    {
        std::function<bool(const QModelIndex& dragged)> canDrag;
        std::function<bool(const QModelIndex& dragged, const QModelIndex& target)> canDrop;
        std::function<bool(const QModelIndex& dragged, const QModelIndex& target)> drop;
    };

    explicit ExamTreeModel(QObject* parent = nullptr);
    ~ExamTreeModel() override;

    void setTextFunction(TextFunction function) { m_textOf = std::move(function); }
    void setImageFunction(ImageFunction function) { m_imageOf = std::move(function); }
    // The images the image numbers refer to.
    void setImages(const QList<QIcon>& images) { m_images = images; }
    // Whether the rows' check boxes are shown.
    void setCheckable(bool value) { m_checkable = value; }
    // Without rules (the default) no row can be dragged.
    void setDragRules(DragRules rules) { m_dragRules = std::move(rules); }

    // Removes every row.
    void clear();
    // Adds a row for node under parent (at the top level when parent is
    // invalid), then rows for its children as the shape says; returns the
    // node's row. New rows have unchecked boxes.
    QModelIndex addNode(ExamNode& node, const QModelIndex& parent, TreeShape shape);
    // Inserts one row for object at row of parent (appended when row is -1).
    QModelIndex insertObject(const TreeObject& object, const QModelIndex& parent, int row = -1);
    // Adds the rows of a question's header, pages and footer below its row.
    void addQuestionContent(const QModelIndex& question);
    // Removes a row with everything below it; the objects stay.
    void removeRow(const QModelIndex& index);
    // Removes every row below index.
    void removeChildren(const QModelIndex& index);
    // Moves a row with everything below it to row of newParent (counted
    // before the move is made).
    void moveRow(const QModelIndex& index, const QModelIndex& newParent, int row);
    // Tells the views that every row's text and image may have changed.
    void repaint();

    // The row of an object; invalid when the tree does not show it.
    QModelIndex indexOf(const void* object) const;
    TreeObject object(const QModelIndex& index) const;
    // The object of a row when it is of that kind, else null.
    ExamNode* examNode(const QModelIndex& index) const;
    HeaderFooter* colon(const QModelIndex& index) const;
    Page* page(const QModelIndex& index) const;
    // 0 for top-level rows.
    int level(const QModelIndex& index) const;

    CheckMark checkMark(const QModelIndex& index) const;
    void setCheckMark(const QModelIndex& index, CheckMark mark);

    // Copies the checked flags onto the check boxes, as seen from self (the
    // node the operation runs for): when self is not checked, every checked
    // box of index is unchecked; when both self and the row's node are
    // checked, an unchecked box is checked; otherwise nothing changes. A
    // disabled box stays disabled.
    void doNodeCheck(const ExamNode& self, const QModelIndex& index);
    // doNodeCheck for index and then every row below it, depth first.
    void doTreeRecursiveCheck(const ExamNode& self, const QModelIndex& index);
    // For the rows below a container's row, in order up to the first that
    // is not a question: doNodeCheck for each whose question is checked.
    void doTreeCheckEqual(const ExamNode& self, const QModelIndex& container);

    // The designer's texts: "Header", "Footer", "Page %d" for a page of a
    // question, else the node's name.
    static QString designerText(const ExamTreeModel& model, const QModelIndex& index);
    // The images by kind, as listed above.
    static int kindImage(const ExamTreeModel& model, const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A click on a check box only reports checkClicked: the owner changes
    // the model's flags and copies them back with the operations above.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // The row a drag of this tree carries (a TreeDragObject); invalid for a
    // drag from elsewhere or of a row that is gone.
    QModelIndex draggedRow(const QMimeData* data) const;

signals:
    void checkClicked(const QModelIndex& index);

private:
    struct Row;

    using Rows = std::vector<std::unique_ptr<Row>>;

    Row* rowOf(const QModelIndex& index) const;
    QModelIndex indexOfRow(const Row* row) const;
    Rows& childrenOf(Row* row);
    static std::unique_ptr<Row> newRow(const TreeObject& object);
    // Builds the rows below a row that the views do not know yet.
    static void addChildRows(Row& row, ExamNode& node, TreeShape shape);
    static Row& appendChildRow(Row& parent, std::unique_ptr<Row> child);
    static Row& appendChildRow(Row& parent, const TreeObject& object);
    static Rows questionContentRows(const Question& question);
    // Inserts rows, each with what is already built below it, at position
    // among parent's children in one insertion; returns the first.
    QModelIndex insertRows(Row* parent, int position, Rows rows);
    void remember(Row& row);
    void forget(Row& row);
    // Numbers the children of parent from first on.
    void renumber(Row* parent, int first);
    void repaintBelow(const QModelIndex& parent);
    template <typename Visit> void forEachBelow(const QModelIndex& index, Visit&& visit);

    Rows m_top;
    QHash<const void*, Row*> m_rowOfObject;
    TextFunction m_textOf = &ExamTreeModel::designerText;
    ImageFunction m_imageOf = &ExamTreeModel::kindImage;
    QList<QIcon> m_images;
    bool m_checkable = false;
    DragRules m_dragRules;
};
