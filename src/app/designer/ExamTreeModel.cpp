/*
 * Keeps an exam tree as linked rows and presents them to Qt views as a one-column model. A valid
 * index carries a pointer to its row, and a hash leads from an object's address back to that row,
 * so child lists, sibling numbers and hash have to agree whenever a view may look. New rows reach
 * the tree through insertRows; removals and moves do the same bookkeeping between their own begin
 * and end calls. Check marks are stored in the rows and are copied from the nodes' flags on
 * request. Clicks and drops change nothing here: they go to the owner through a signal or the drag
 * rules.
 */
#include "ExamTreeModel.h"

#include "MessageTable.h"
#include "TreeDragObject.h"

#include "ExamTree.h"

#include <QMimeData>

// Rows are held by unique_ptr so that their addresses survive growth, erasure and moves in the
// child lists. Model indexes, parent links and the hash all keep plain pointers to them.
struct ExamTreeModel::Row
{
    TreeObject object;
    Row* parent = nullptr;
    int number = 0; // position among its siblings
    CheckMark mark = CheckMark::Unchecked;
    std::vector<std::unique_ptr<Row>> children;
};

namespace {

// Gives the hash key for an object: the address held in the variant, without its type. A look-up
// matches only if indexOf receives the address of that same ExamNode, HeaderFooter or Page
// pointer.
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

// Defined here because destroying the row lists needs the complete Row type, which the header only
// declares.
ExamTreeModel::~ExamTreeModel() = default;

void ExamTreeModel::clear()
{
    beginResetModel();
    m_top.clear();
    // The hash holds bare pointers to the rows just destroyed, so it has to be emptied within the
    // same reset.
    m_rowOfObject.clear();
    endResetModel();
}

QModelIndex ExamTreeModel::addNode(ExamNode& node, const QModelIndex& parent, TreeShape shape)
{
    // The node's rows are built whole before the views learn of them, so
    // that a folder of any size is one insertion.
    Rows rows;
    rows.push_back(newRow(&node));
    addChildRows(*rows.front(), node, shape);
    Row* parentRow = rowOf(parent);
    return insertRows(parentRow, int(childrenOf(parentRow).size()), std::move(rows));
}

// Recurses through containers to any depth. No signals are sent and nothing enters the hash here;
// insertRows does both once the whole branch exists.
void ExamTreeModel::addChildRows(Row& row, ExamNode& node, TreeShape shape)
{
    if (const ExamContainer* container = node.asContainer()) {
        row.children.reserve(size_t(container->nodes.count()));
        for (const auto& child : container->nodes) {
            Row& childRow = appendChildRow(row, child.get());
            addChildRows(childRow, *child, shape);
        }
    } else if (const Question* question = node.asQuestion();
               question && shape == TreeShape::Designer) {
        for (auto& content : questionContentRows(*question))
            appendChildRow(row, std::move(content));
    }
}

// The order is header, pages, footer: a question with 3 pages gives 5 rows, with the pages at 1 to
// 3. The 2 added to the reserve stands for header and footer.
ExamTreeModel::Rows ExamTreeModel::questionContentRows(const Question& question)
{
    Rows rows;
    rows.reserve(size_t(question.body()->pages.count()) + 2);
    rows.push_back(newRow(question.header()));
    for (const auto& page : question.body()->pages)
        rows.push_back(newRow(page.get()));
    rows.push_back(newRow(question.footer()));
    return rows;
}

// Does nothing unless the row shows a question. The content is appended after any rows already
// there, so a caller that refills a question removes its children first.
void ExamTreeModel::addQuestionContent(const QModelIndex& question)
{
    const Question* document = examNode(question) ? examNode(question)->asQuestion() : nullptr;
    if (!document)
        return;
    Row* row = rowOf(question);
    insertRows(row, int(row->children.size()), questionContentRows(*document));
}

QModelIndex ExamTreeModel::insertObject(const TreeObject& object, const QModelIndex& parent,
                                        int row)
{
    Row* parentRow = rowOf(parent);
    const int count = int(childrenOf(parentRow).size());
    Rows rows;
    rows.push_back(newRow(object));
    // Any position outside 0 to count means append: with 3 children, both -1 and 5 become 3.
    return insertRows(parentRow, row < 0 || row > count ? count : row, std::move(rows));
}

std::unique_ptr<ExamTreeModel::Row> ExamTreeModel::newRow(const TreeObject& object)
{
    auto row = std::make_unique<Row>();
    row->object = object;
    return row;
}

// For rows still being built: it sets parent and number directly, without telling the views. The
// child's number is the list size before the push, so the first child gets 0.
ExamTreeModel::Row& ExamTreeModel::appendChildRow(Row& parent, std::unique_ptr<Row> child)
{
    child->parent = &parent;
    child->number = int(parent.children.size());
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

ExamTreeModel::Row& ExamTreeModel::appendChildRow(Row& parent, const TreeObject& object)
{
    return appendChildRow(parent, newRow(object));
}

// The one way into the tree for new rows. The list must not be empty, since the last row is
// computed as position plus size minus 1 (3 rows at position 2 occupy 2 to 4) and the first new
// row is returned.
QModelIndex ExamTreeModel::insertRows(Row* parent, int position, Rows rows)
{
    auto& siblings = childrenOf(parent);
    beginInsertRows(indexOfRow(parent), position, position + int(rows.size()) - 1);
    for (auto& row : rows) {
        row->parent = parent;
        // Registering before the move into the sibling list is fine: only the unique_ptr moves,
        // the row's address stays.
        remember(*row);
    }
    siblings.insert(siblings.begin() + position, std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
    // Gives the new rows their numbers and shifts the siblings behind them. It must precede
    // endInsertRows, after which views ask for indexes built from these numbers.
    renumber(parent, position);
    endInsertRows();
    return indexOfRow(siblings[size_t(position)].get());
}

void ExamTreeModel::removeRow(const QModelIndex& index)
{
    Row* row = rowOf(index);
    if (!row)
        return;
    Row* parent = row->parent;
    const int position = row->number;
    auto& siblings = childrenOf(parent);
    beginRemoveRows(indexOfRow(parent), position, position);
    // Has to come before the erase, which destroys the row and its whole branch; forget still
    // reads their objects and children.
    forget(*row);
    siblings.erase(siblings.begin() + position);
    renumber(parent, position);
    endRemoveRows();
}

void ExamTreeModel::removeChildren(const QModelIndex& index)
{
    Row* row = rowOf(index);
    if (!row || row->children.empty())
        return;
    // The views get one removal of the direct children; what lies below them goes along with it.
    beginRemoveRows(index, 0, int(row->children.size()) - 1);
    for (auto& child : row->children)
        forget(*child);
    row->children.clear();
    endRemoveRows();
}

// The row object itself is moved, not rebuilt, so its branch, its check marks and its hash entries
// stay valid.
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
    const int from = moved->number;
    // Qt refuses a move that changes nothing, which within one parent means row equal to from or
    // from + 1, and also a move of a row into its own branch.
    if (!beginMoveRows(index.parent(), from, from, newParent, row))
        return; // already there
    auto& source = childrenOf(oldParent);
    std::unique_ptr<Row> owned = std::move(source[size_t(from)]);
    source.erase(source.begin() + from);
    // The target position was counted with the row still in place, so taking it out shifts later
    // positions down. Moving B in A B C D from 1 to 3 leaves A C D, row becomes 2, and the result
    // is A C B D.
    if (oldParent == target && row > from)
        --row;
    auto& to = childrenOf(target);
    to.insert(to.begin() + row, std::move(owned));
    moved->parent = target;
    // Only the rows between the old and the new place change their numbers.
    renumber(oldParent, oldParent == target ? std::min(from, row) : from);
    // With two parents, each list needs its own renumbering: the old one from the gap, the new one
    // from the inserted row, which gets its number here.
    if (oldParent != target)
        renumber(target, row);
    endMoveRows();
}

// Enters a row and its branch into the hash. There is one entry per object: a second row for the
// same object replaces the first one's entry.
void ExamTreeModel::remember(Row& row)
{
    m_rowOfObject.insert(address(row.object), &row);
    for (auto& child : row.children)
        remember(*child);
}

void ExamTreeModel::forget(Row& row)
{
    m_rowOfObject.remove(address(row.object));
    for (auto& child : row.children)
        forget(*child);
}

// Numbers are stored so that indexOfRow and parent need no search among the siblings. Every change
// of a child list must therefore renumber from the first affected position.
void ExamTreeModel::renumber(Row* parent, int first)
{
    auto& siblings = childrenOf(parent);
    for (size_t i = size_t(first); i < siblings.size(); ++i)
        siblings[i]->number = int(i);
}

void ExamTreeModel::repaint()
{
    repaintBelow(QModelIndex());
}

void ExamTreeModel::repaintBelow(const QModelIndex& parent)
{
    const int count = rowCount(parent);
    if (count == 0)
        return;
    // Both corners of dataChanged must share a parent, hence one signal per group of siblings.
    // Naming no roles means that all of them may have changed.
    emit dataChanged(index(0, 0, parent), index(count - 1, 0, parent));
    for (int row = 0; row < count; ++row)
        repaintBelow(index(row, 0, parent));
}

// An unknown object yields a null row from the hash, which indexOfRow turns into an invalid index.
QModelIndex ExamTreeModel::indexOf(const void* object) const
{
    return indexOfRow(m_rowOfObject.value(object));
}

TreeObject ExamTreeModel::object(const QModelIndex& index) const
{
    const Row* row = rowOf(index);
    // An invalid index gives a null ExamNode pointer, so examNode, colon and page all return null
    // for it without a check of their own.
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

int ExamTreeModel::level(const QModelIndex& index) const
{
    // Starts at -1 so that a top-level row counts to 0; an invalid index stays at -1.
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
    // An unchanged mark sends no signal, so copying flags over a large tree repaints only the
    // boxes that differ.
    if (!row || row->mark == mark)
        return;
    row->mark = mark;
    emit dataChanged(index, index, {Qt::CheckStateRole, CheckMarkRole});
}

// If self is checked but the row's node is not, the box keeps its mark, even a ticked one. A row
// with no box matches none of the cases and stays that way.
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

// Visits each row before its children. The visitor may change marks but must not add or remove
// rows, as the plain indexes held during the recursion would go stale.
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
    // Needed because an invalid index stands for the top level: without this test the walk below
    // would cover the whole tree.
    if (!index.isValid())
        return;
    doNodeCheck(self, index);
    forEachBelow(index, [&](const QModelIndex& child) { doNodeCheck(self, child); });
}

// Rows of unchecked questions are skipped, so their boxes are not cleared here even when self is
// unchecked. With a checked question, a folder and another checked question in that order, only
// the first is handled.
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
    // Tested before the kind: a top-level row shows the root image whether its node is a container
    // or a question.
    if (model.level(index) == 0)
        return 0;
    return node->isContainer() ? 1 : node->isQuestion() ? 2 : -1;
}

// The pointer is used unchecked, so an index must come from this model and its row must still
// exist. Null stands for the top level, as childrenOf expects.
ExamTreeModel::Row* ExamTreeModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : nullptr;
}

QModelIndex ExamTreeModel::indexOfRow(const Row* row) const
{
    return row ? createIndex(row->number, 0, const_cast<Row*>(row)) : QModelIndex();
}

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
    // An invalid parent has column -1 and so passes this test, giving the number of top-level
    // rows.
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
        const int image = m_imageOf(*this, index);
        // An image function may return -1 or a number past the list; the row then has no icon.
        return image >= 0 && image < m_images.size() ? QVariant(m_images[image]) : QVariant();
    }
    case ImageIndexRole:
        return m_imageOf(*this, index);
    case CheckMarkRole:
        return int(checkMark(index));
    case Qt::CheckStateRole:
        // An empty value makes the view draw no box at all, whereas Unchecked would draw an empty
        // one.
        if (!m_checkable || checkMark(index) == CheckMark::None)
            return {};
        return isChecked(checkMark(index)) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// The incoming value is ignored and the mark stays as it was; the box changes when the owner
// answers the signal with setCheckMark or one of the copying operations. Disabled boxes fail the
// flags test.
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
    const CheckMark mark = checkMark(index);
    // Disabled boxes lack only the checkable flag, so their rows can still be selected and
    // dragged.
    if (m_checkable && (mark == CheckMark::Unchecked || mark == CheckMark::Checked))
        flags |= Qt::ItemIsUserCheckable;
    if (m_dragRules.canDrag && m_dragRules.canDrag(index))
        flags |= Qt::ItemIsDragEnabled;
    // Set on every row as soon as a drop rule exists; whether a given target accepts the dragged
    // row is decided in canDropMimeData.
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
    // Only the first index is carried, so a drag moves one row. The caller takes ownership of the
    // returned object.
    return indexes.isEmpty() ? nullptr : new TreeDragObject(indexes.first());
}

QModelIndex ExamTreeModel::draggedRow(const QMimeData* data) const
{
    const TreeDragObject* drag = TreeDragObject::from(data);
    // Refuses drags from another model; an invalid index has a null model and fails the same
    // comparison.
    if (!drag || drag->draggedNode().model() != this)
        return {};
    return drag->draggedNode();
}

// The position between rows is ignored and only the parent counts. A drop on empty space has an
// invalid parent and is refused.
bool ExamTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex& parent) const
{
    const QModelIndex dragged = draggedRow(data);
    return dragged.isValid() && parent.isValid() && m_dragRules.canDrop &&
           m_dragRules.canDrop(dragged, parent);
}

bool ExamTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    // Repeats the check so that the drop rule never runs with a row or target that canDrop turned
    // down.
    if (!canDropMimeData(data, action, row, column, parent) || !m_dragRules.drop)
        return false;
    return m_dragRules.drop(draggedRow(data), parent);
}
