/*
 * Serves exam nodes, headers, footers and pages to Qt views as a one-column tree model. Rows own
 * their child rows but only point to the document objects; an index carries its Row in the
 * internal pointer, and a null Row stands for the invisible root. Inserting, removing and moving
 * keep the child lists, the sibling numbers and the map from object address to Row in step. Text,
 * images and drag rules come from callables, while check marks live in the rows.
 */
#include "ExamTreeModel.h"

#include "MessageTable.h"
#include "TreeDragObject.h"

#include "ExamTree.h"

#include <QMimeData>

// Held by unique_ptr, so its address stays the same when a child list grows or the row moves;
// indexes and m_rowOfObject rely on that.
struct ExamTreeModel::Row
{
    TreeObject object;
    Row* parent = nullptr;
    int number = 0; // position among its siblings
    CheckMark mark = CheckMark::Unchecked;
    std::vector<std::unique_ptr<Row>> children;
};

namespace {

// The key is the address as seen through the variant's own pointer type. A lookup should start
// from that same type, since a base class may sit at another offset.
const void* address(const TreeObject& object)
{
    return std::visit([](auto* pointer) { return static_cast<const void*>(pointer); }, object);
}

bool isChecked(CheckMark mark)
{
    return mark == CheckMark::Checked || mark == CheckMark::CheckedDisabled;
}

} // namespace

ExamTreeModel::ExamTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ExamTreeModel::~ExamTreeModel() = default;

void ExamTreeModel::clear()
{
    beginResetModel();
    m_top.clear();
    m_rowOfObject.clear();
    endResetModel();
}

QModelIndex ExamTreeModel::addNode(ExamNode& node, const QModelIndex& parent, TreeShape shape)
{
    const QModelIndex index = insertObject(&node, parent);
    addChildren(node, index, shape);
    return index;
}

// Calls addNode for each child, which calls back here, and so descends the whole tree. Only the
// Designer shape puts content under a question; otherwise the question stays a leaf.
void ExamTreeModel::addChildren(ExamNode& node, const QModelIndex& index, TreeShape shape)
{
    if (const ExamContainer* container = node.asContainer()) {
        for (const auto& child : container->nodes)
            addNode(*child, index, shape);
    } else if (node.isQuestion() && shape == TreeShape::Designer) {
        addQuestionContent(index);
    }
}

// Child order is header, pages in body order, footer: with two pages, an empty question row gets
// children 0 to 3. An index that is not a question adds nothing.
void ExamTreeModel::addQuestionContent(const QModelIndex& question)
{
    const Question* document = examNode(question) ? examNode(question)->asQuestion() : nullptr;
    if (!document)
        return;
    insertObject(document->header(), question);
    for (const auto& page : document->body()->pages)
        insertObject(page.get(), question);
    insertObject(document->footer(), question);
}

// A negative or too large row means append: with 3 children, -1 and 7 both insert at 3.
QModelIndex ExamTreeModel::insertObject(const TreeObject& object, const QModelIndex& parent,
                                        int row)
{
    Row* parentRow = rowOf(parent);
    const int count = int(childrenOf(parentRow).size());
    return insertRow(object, parentRow, row < 0 || row > count ? count : row);
}

// Renumbering and the map entry must be done before endInsertRows, because views may then ask for
// the new row. Indexes are built from number, so a stale number would name the wrong sibling.
QModelIndex ExamTreeModel::insertRow(const TreeObject& object, Row* parent, int position)
{
    auto& siblings = childrenOf(parent);
    beginInsertRows(indexOfRow(parent), position, position);
    auto row = std::make_unique<Row>();
    row->object = object;
    row->parent = parent;
    Row* raw = row.get();
    siblings.insert(siblings.begin() + position, std::move(row));
    renumber(parent);
    m_rowOfObject.insert(address(object), raw);
    endInsertRows();
    return indexOfRow(raw);
}

// Forgets the whole subtree while the Row is still alive, since erase destroys it together with
// its children. The document objects are left alone.
void ExamTreeModel::removeRow(const QModelIndex& index)
{
    Row* row = rowOf(index);
    if (!row)
        return;
    Row* parent = row->parent;
    auto& siblings = childrenOf(parent);
    beginRemoveRows(indexOfRow(parent), row->number, row->number);
    forget(*row);
    siblings.erase(siblings.begin() + row->number);
    renumber(parent);
    endRemoveRows();
}

void ExamTreeModel::removeChildren(const QModelIndex& index)
{
    Row* row = rowOf(index);
    if (!row || row->children.empty())
        return;
    beginRemoveRows(index, 0, int(row->children.size()) - 1);
    for (auto& child : row->children)
        forget(*child);
    row->children.clear();
    endRemoveRows();
}

// The target row is counted before the move, as beginMoveRows expects, and a negative or too large
// value means the end. beginMoveRows also refuses a target inside the moved row's own subtree,
// which would otherwise make a cycle.
void ExamTreeModel::moveRow(const QModelIndex& index, const QModelIndex& newParent, int row)
{
    Row* moved = rowOf(index);
    if (!moved)
        return;
    Row* target = rowOf(newParent);
    const int count = int(childrenOf(target).size());
    if (row < 0 || row > count)
        row = count;
    Row* oldParent = moved->parent;
    if (!beginMoveRows(index.parent(), moved->number, moved->number, newParent, row))
        return; // already there
    auto& from = childrenOf(oldParent);
    std::unique_ptr<Row> owned = std::move(from[size_t(moved->number)]);
    from.erase(from.begin() + moved->number);
    // Erasing shifted the later siblings down by one: moving row 1 to 3 among four leaves three,
    // and the insert happens at 2. The number field still holds the old position until renumber
    // runs.
    if (oldParent == target && row > moved->number)
        --row;
    auto& to = childrenOf(target);
    to.insert(to.begin() + row, std::move(owned));
    moved->parent = target;
    renumber(oldParent);
    renumber(target);
    endMoveRows();
}

void ExamTreeModel::forget(Row& row)
{
    m_rowOfObject.remove(address(row.object));
    for (auto& child : row.children)
        forget(*child);
}

void ExamTreeModel::renumber(Row* parent)
{
    auto& siblings = childrenOf(parent);
    for (size_t i = 0; i < siblings.size(); ++i)
        siblings[i]->number = int(i);
}

void ExamTreeModel::repaint()
{
    repaintBelow(QModelIndex());
}

// One dataChanged can span only rows of the same parent, so each sibling group gets its own signal
// before the descent.
void ExamTreeModel::repaintBelow(const QModelIndex& parent)
{
    const int count = rowCount(parent);
    if (count == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent));
    for (int row = 0; row < count; ++row)
        repaintBelow(index(row, 0, parent));
}

QModelIndex ExamTreeModel::indexOf(const void* object) const
{
    return indexOfRow(m_rowOfObject.value(object));
}

TreeObject ExamTreeModel::object(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row ? row->object : TreeObject(static_cast<ExamNode*>(nullptr));
}

ExamNode* ExamTreeModel::examNode(const QModelIndex& index) const
{
    const TreeObject found = object(index);
    auto* const* node = std::get_if<ExamNode*>(&found);
    return node ? *node : nullptr;
}

HeaderFooter* ExamTreeModel::colon(const QModelIndex& index) const
{
    const TreeObject found = object(index);
    auto* const* colon = std::get_if<HeaderFooter*>(&found);
    return colon ? *colon : nullptr;
}

Page* ExamTreeModel::page(const QModelIndex& index) const
{
    const TreeObject found = object(index);
    auto* const* page = std::get_if<Page*>(&found);
    return page ? *page : nullptr;
}

// Counts the rows up to the root: a top row gives 0, its child 1, an invalid index -1.
int ExamTreeModel::level(const QModelIndex& index) const
{
    int level = -1;
    for (const Row* row = rowOf(index); row; row = row->parent)
        ++level;
    return level;
}

CheckMark ExamTreeModel::checkMark(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    return row ? row->mark : CheckMark::None;
}

void ExamTreeModel::setCheckMark(const QModelIndex& index, CheckMark mark)
{
    Row* row = rowOf(index);
    if (!row || row->mark == mark)
        return;
    row->mark = mark;
    emit dataChanged(index, index, {Qt::CheckStateRole, CheckMarkRole});
}

// Applies the state of self to one row. Clearing works on any row, but setting also needs the
// row's own node to be checked, so a question switched off by itself stays unchecked under a
// checked container. Disabled marks change only to their disabled counterpart, and None stays
// None.
void ExamTreeModel::doNodeCheck(const ExamNode& self, const QModelIndex& index)
{
    const CheckMark mark = checkMark(index);
    if (!self.checked()) {
        if (mark == CheckMark::Checked)
            setCheckMark(index, CheckMark::Unchecked);
        else if (mark == CheckMark::CheckedDisabled)
            setCheckMark(index, CheckMark::UncheckedDisabled);
        return;
    }
    // Headers and pages have no flag of their own: they count as unchecked.
    const ExamNode* node = examNode(index);
    if (!node || !node->checked())
        return;
    if (mark == CheckMark::Unchecked)
        setCheckMark(index, CheckMark::Checked);
    else if (mark == CheckMark::UncheckedDisabled)
        setCheckMark(index, CheckMark::CheckedDisabled);
}

// Visits a row before its children. The visitor must not add or remove rows, as the loop walks by
// row number.
template <typename Visit> void ExamTreeModel::forEachBelow(const QModelIndex& index, Visit&& visit)
{
    for (int row = 0; row < rowCount(index); ++row) {
        const QModelIndex child = this->index(row, 0, index);
        visit(child);
        forEachBelow(child, visit);
    }
}

void ExamTreeModel::doTreeRecursiveCheck(const ExamNode& self, const QModelIndex& index)
{
    if (!index.isValid())
        return;
    doNodeCheck(self, index);
    forEachBelow(index, [&](const QModelIndex& child) { doNodeCheck(self, child); });
}

// Covers direct children only and stops at the first one that is not a question. Questions whose
// own flag is off are skipped, even when self is unchecked.
void ExamTreeModel::doTreeCheckEqual(const ExamNode& self, const QModelIndex& container)
{
    const ExamNode* node = examNode(container);
    if (!node || !node->isContainer())
        return;
    for (int row = 0; row < rowCount(container); ++row) {
        const QModelIndex child = index(row, 0, container);
        const ExamNode* question = examNode(child);
        if (!question || !question->isQuestion())
            break;
        if (question->checked())
            doNodeCheck(self, child);
    }
}

// A page's text comes from its position in the parent question's body, so the page at position 0
// shows number 1.
QString ExamTreeModel::designerText(const ExamTreeModel& model, const QModelIndex& index)
{
    if (const HeaderFooter* colon = model.colon(index))
        return messageText(colon->colonType() == HeaderFooterKind::Header ? msg::Header
                                                                          : msg::Footer);
    if (Page* page = model.page(index)) {
        const ExamNode* owner = model.examNode(index.parent());
        if (const Question* question = owner ? owner->asQuestion() : nullptr)
            return messageText(msg::PageNumber, {question->body()->pages.indexOf(page) + 1});
        return {};
    }
    const ExamNode* node = model.examNode(index);
    return node ? node->name() : QString();
}

// Gives 0 for a top-level node, 1 for a container, 2 for a question, 3 for a header, 4 for a page
// and 5 for a footer; -1 means no image.
int ExamTreeModel::kindImage(const ExamTreeModel& model, const QModelIndex& index)
{
    if (const HeaderFooter* colon = model.colon(index))
        return colon->colonType() == HeaderFooterKind::Header ? 3 : 5;
    if (model.page(index)) {
        const ExamNode* owner = model.examNode(index.parent());
        return owner && owner->isQuestion() ? 4 : -1;
    }
    const ExamNode* node = model.examNode(index);
    if (!node)
        return -1;
    if (model.level(index) == 0)
        return 0;
    return node->isContainer() ? 1 : node->isQuestion() ? 2 : -1;
}

ExamTreeModel::Row* ExamTreeModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : nullptr;
}

QModelIndex ExamTreeModel::indexOfRow(const Row* row) const
{
    return row ? createIndex(row->number, 0, const_cast<Row*>(row)) : QModelIndex();
}

// A null Row means the root, so callers need no special case for top-level rows.
std::vector<std::unique_ptr<ExamTreeModel::Row>>& ExamTreeModel::childrenOf(Row* row)
{
    return row ? row->children : m_top;
}

QModelIndex ExamTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& siblings = const_cast<ExamTreeModel*>(this)->childrenOf(rowOf(parent));
    if (column != 0 || row < 0 || row >= int(siblings.size()))
        return {};
    return indexOfRow(siblings[size_t(row)].get());
}

QModelIndex ExamTreeModel::parent(const QModelIndex& child) const
{
    const Row* row = rowOf(child);
    return row ? indexOfRow(row->parent) : QModelIndex();
}

int ExamTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(const_cast<ExamTreeModel*>(this)->childrenOf(rowOf(parent)).size());
}

int ExamTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ExamTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_textOf(*this, index);
    case Qt::DecorationRole: {
        // A number outside m_images, -1 included, gives no icon, while ImageIndexRole passes it on
        // unfiltered.
        const int image = m_imageOf(*this, index);
        return image >= 0 && image < m_images.size() ? QVariant(m_images[image]) : QVariant();
    }
    case ImageIndexRole:
        return m_imageOf(*this, index);
    case CheckMarkRole:
        return int(checkMark(index));
    case Qt::CheckStateRole:
        // An empty value means no check box at all, whereas a disabled mark still shows its box.
        if (!m_checkable || checkMark(index) == CheckMark::None)
            return {};
        return isChecked(checkMark(index)) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// Stores nothing: the new value is ignored and only checkClicked is emitted, so the mark changes
// only if a receiver calls back into the model.
bool ExamTreeModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    emit checkClicked(index);
    return true;
}

Qt::ItemFlags ExamTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Disabled marks lack the checkable flag, so setData turns their clicks away.
    const CheckMark mark = checkMark(index);
    if (m_checkable && (mark == CheckMark::Unchecked || mark == CheckMark::Checked))
        flags |= Qt::ItemIsUserCheckable;
    if (m_dragRules.canDrag && m_dragRules.canDrag(index))
        flags |= Qt::ItemIsDragEnabled;
    if (m_dragRules.canDrop)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

Qt::DropActions ExamTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ExamTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList ExamTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(TreeDragObject::MimeType)};
}

QMimeData* ExamTreeModel::mimeData(const QModelIndexList& indexes) const
{
    return indexes.isEmpty() ? nullptr : new TreeDragObject(indexes.first());
}

// A drag from another model is rejected, since its index would point to a row this model does not
// own.
QModelIndex ExamTreeModel::draggedRow(const QMimeData* data) const
{
    const TreeDragObject* drag = TreeDragObject::from(data);
    if (!drag || drag->draggedNode().model() != this)
        return {};
    return drag->draggedNode();
}

bool ExamTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex& parent) const
{
    const QModelIndex dragged = draggedRow(data);
    return dragged.isValid() && parent.isValid() && m_dragRules.canDrop &&
           m_dragRules.canDrop(dragged, parent);
}

// Repeats the check made while hovering and leaves the move itself to the drop rule. Row and
// column are not passed on, so the rule sees only the target parent.
bool ExamTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !m_dragRules.drop)
        return false;
    return m_dragRules.drop(draggedRow(data), parent);
}
