/*
 * Shows the account's groups in a tree and the focused group's students in a grid, and runs the
 * dialogs and server writes that change them. The tree's current node drives the right side:
 * currentChanged calls showFocusedGroup(), which loads the students through the shared
 * dataModule->studentsQuery. Refilling the tree drops the current node, so handlers note the IDs
 * they need beforehand and focus the group again afterwards. The student dialogs may find that
 * query closed by their own checks and reopen it through buildGroupStudents().
 */
#include "GroupsCard.h"

#include "AppCursors.h"
#include "DataGridModel.h"
#include "DataModule.h"
#include "GroupDialog.h"
#include "GroupManager.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "StudentDialog.h"
#include "TranslateWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/WidgetParts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int PanelGroupsWidth = 294;
// Tree items carry their group's ID under this role; an index without it, such as the invalid one
// of an unfocused tree, reads as 0, which the handlers take as no group.
constexpr int GroupIdRole = Qt::UserRole + 1;

// These names must match the data set's columns and the keys used in setCaptions() and
// editStudent().
const QList<GridColumn> StudentColumns{{"Initials", 500}, {"Identity", 200}};

QToolBar* newToolBar(QWidget* parent, const QString& objectName, const QList<QAction*>& actions)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->addActions(actions);
    return bar;
}

bool confirmDelete()
{
    // Closing the question or any answer other than Yes counts as a refusal.
    return prompts().question(messageText(msg::ConfirmDelete), Prompts::Buttons::YesNo) ==
           Prompts::Answer::Yes;
}

// A write the server refused: the organiser learns of it, and the views are
// read again so that they show what the server holds.
void reportRefusedWrite()
{
    // Shows the message only; reading the views again is left to the calling handler.
    prompts().showMessage(messageText(msg::FailedOperation), Prompts::MessageKind::Error);
}

} // namespace

// The panels come first because connectHandlers() and setCaptions() use their widgets and models.
// userId is kept as a reference, so each later call works with the value its owner holds at that
// moment, not with the one at construction. The right panel has the only stretch and takes all
// width beyond the fixed left one.
GroupsCard::GroupsCard(const qint64& userId, QWidget* parent) : ModeCard(parent), m_userId(userId)
{
    setObjectName(QStringLiteral("groupsCard"));
    createPanelGroups();
    createPanelStudents();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelGroups);
    layout->addWidget(panelStudents, 1);
    connectHandlers();
    setCaptions();
}

// The English action texts are only initial ones; setCaptions() replaces them at the end of the
// constructor.
void GroupsCard::createPanelGroups()
{
    panelGroups = new QWidget(this);
    panelGroups->setObjectName(QStringLiteral("panelGroups"));
    panelGroups->setFixedWidth(PanelGroupsWidth);
    actionAddGroup = newToolAction(this, QStringLiteral("actionAddGroup"),
                                   QStyle::SP_FileDialogNewFolder, QStringLiteral("Add group"));
    actionEditGroup =
        newToolAction(this, QStringLiteral("actionEditGroup"), QStyle::SP_FileDialogDetailedView,
                      QStringLiteral("Edit group"));
    actionRefreshGroups = newToolAction(this, QStringLiteral("actionRefreshGroups"),
                                        QStyle::SP_BrowserReload, QStringLiteral("Refresh"));
    actionDeleteGroup = newToolAction(this, QStringLiteral("actionDeleteGroup"),
                                      QStyle::SP_TrashIcon, QStringLiteral("Delete group"));
    actionToolBarGroups =
        newToolBar(panelGroups, QStringLiteral("actionToolBarGroups"),
                   {actionAddGroup, actionEditGroup, actionRefreshGroups, actionDeleteGroup});

    groupsTree = new QTreeView(panelGroups);
    groupsTree->setObjectName(QStringLiteral("groupsTree"));
    groupsTree->setHeaderHidden(true);
    groupsTree->setRootIsDecorated(false);
    // Names are changed through editGroup() alone, so that each new name passes the dialog's check
    // and reaches the server.
    groupsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupsModel = new QStandardItemModel(groupsTree);
    groupsTree->setModel(groupsModel);

    auto* layout = new QVBoxLayout(panelGroups);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(actionToolBarGroups);
    layout->addWidget(groupsTree, 1);
}

// The tools and the grid start hidden, since no group is focused yet; showFocusedGroup() reveals
// the tools, and showStudentsGrid() decides about the grid.
void GroupsCard::createPanelStudents()
{
    panelStudents = new QWidget(this);
    panelStudents->setObjectName(QStringLiteral("panelStudents"));
    panelGroupName = new QWidget(panelStudents);
    panelGroupName->setObjectName(QStringLiteral("panelGroupName"));
    labelGroupName = new QLabel(panelGroupName);
    labelGroupName->setObjectName(QStringLiteral("labelGroupName"));
    labelGroupName->setWordWrap(true);
    // With QLabel's default format a name that looks like markup would be rendered instead of
    // shown as written.
    labelGroupName->setTextFormat(Qt::PlainText); // the group's name from the server
    auto* nameLayout = new QHBoxLayout(panelGroupName);
    nameLayout->addWidget(labelGroupName);

    panelStudentsTools = new QWidget(panelStudents);
    panelStudentsTools->setObjectName(QStringLiteral("panelStudentsTools"));
    actionAddStudent = newToolAction(this, QStringLiteral("actionAddStudent"), QStyle::SP_FileIcon,
                                     QStringLiteral("Add student"));
    actionEditStudent =
        newToolAction(this, QStringLiteral("actionEditStudent"), QStyle::SP_FileDialogContentsView,
                      QStringLiteral("Edit student"));
    actionDeleteStudent =
        newToolAction(this, QStringLiteral("actionDeleteStudent"), QStyle::SP_DialogDiscardButton,
                      QStringLiteral("Delete student"));
    actionToolBarStudents = newToolBar(panelStudentsTools, QStringLiteral("actionToolBarStudents"),
                                       {actionAddStudent, actionEditStudent, actionDeleteStudent});
    auto* toolsLayout = new QHBoxLayout(panelStudentsTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->addWidget(actionToolBarStudents);
    panelStudentsTools->hide();

    studentsGrid =
        newDataGrid(panelStudents, QStringLiteral("studentsGrid"), GridSelection::Single);
    studentsModel = new DataGridModel(studentsGrid);
    studentsGrid->setModel(studentsModel);
    studentsGrid->hide();

    auto* layout = new QVBoxLayout(panelStudents);
    layout->addWidget(panelGroupName);
    layout->addWidget(panelStudentsTools);
    layout->addWidget(studentsGrid, 1);
    // While the grid is hidden this stretch takes up the free height and keeps the name and the
    // tool bar at the top; while it is shown, the grid's stretch of 1 wins.
    layout->addStretch(0);
}

void GroupsCard::connectHandlers()
{
    connectGuarded(actionRefreshGroups, &QAction::triggered, this, [this] { refreshGroups(); });
    connectGuarded(actionAddGroup, &QAction::triggered, this, [this] { addGroup(); });
    connectGuarded(actionEditGroup, &QAction::triggered, this, [this] { editGroup(); });
    connectGuarded(actionDeleteGroup, &QAction::triggered, this, [this] { deleteGroup(); });
    connectGuarded(actionAddStudent, &QAction::triggered, this, [this] { addStudent(); });
    connectGuarded(actionEditStudent, &QAction::triggered, this, [this] { editStudent(); });
    connectGuarded(actionDeleteStudent, &QAction::triggered, this, [this] { deleteStudent(); });
    // The selection model exists only since setModel() in createPanelGroups(). Refills clear the
    // same model rather than replace it, so this connection outlasts them; a new model would need
    // it made again.
    connectGuarded(groupsTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this] { showFocusedGroup(); });
    connectGuarded(studentsGrid, &QTableView::doubleClicked, this, [this] { editStudent(); });
}

void GroupsCard::setCaptions()
{
    // Captions are found by column name, so they can be set before a data set is attached.
    studentsModel->setCaption(QStringLiteral("Initials"), messageText(msg::Initials));
    studentsModel->setCaption(QStringLiteral("Identity"), messageText(msg::WorkNumber));
    // The tool bars show pictures only: each action's text is its tip.
    const std::pair<QAction*, int> tips[] = {
        {actionAddGroup, msg::TipAddGroup},           {actionEditGroup, msg::TipEditGroup},
        {actionRefreshGroups, msg::TipRefreshGroups}, {actionDeleteGroup, msg::TipDeleteGroup},
        {actionAddStudent, msg::TipAddStudent},       {actionEditStudent, msg::TipEditStudent},
        {actionDeleteStudent, msg::TipDeleteStudent},
    };
    for (const auto& [action, row] : tips)
        action->setText(messageText(row));
    // With groups present but none focused the label is left alone, since refreshGroups() has
    // emptied it.
    if (groupsModel->rowCount() == 0)
        labelGroupName->setText(messageText(msg::NoGroupsYet));
    else if (focusedGroupId() != 0)
        labelGroupName->setText(messageText(msg::GroupNameTitle, {focusedGroupName()}));
}

qint64 GroupsCard::focusedGroupId() const
{
    return groupsTree->currentIndex().data(GroupIdRole).toLongLong();
}

QString GroupsCard::focusedGroupName() const
{
    return groupsTree->currentIndex().data(Qt::DisplayRole).toString();
}

qint64 GroupsCard::currentStudentId() const
{
    // The grid's row number is used directly as the data set's row, so both must keep the same
    // order. studentsListed() is tested before rows is used, because the model may have no data
    // set yet or a closed one.
    const DataSetModel* rows = studentsModel->dataSet();
    const QModelIndex current = studentsGrid->currentIndex();
    if (!studentsListed() || !current.isValid())
        return 0;
    return rows->value(current.row(), QStringLiteral("ID")).toLongLong();
}

bool GroupsCard::studentsListed() const
{
    const DataSetModel* rows = studentsModel->dataSet();
    return rows && rows->active() && rows->rowCount() > 0;
}

// --- groups -------------------------------------------------------------------

void GroupsCard::initGroupsTree()
{
    const QIcon image = style()->standardIcon(QStyle::SP_DirIcon);
    // Clearing resets the model, which drops the current index without a currentChanged signal, so
    // showFocusedGroup() does not run during the refill.
    groupsModel->clear();
    for (const auto& group : groupManager->groups) {
        auto* item = new QStandardItem(image, group->name);
        item->setData(group->id, GroupIdRole);
        groupsModel->appendRow(item);
    }
}

void GroupsCard::refreshGroups()
{
    // If the build fails, the exception goes on to the caller and the right panel stays as it was;
    // only the tree is filled again.
    try {
        groupManager->build(m_userId);
    } catch (...) {
        // The tree shows what was read before the failure.
        initGroupsTree();
        throw;
    }
    initGroupsTree();
    panelStudentsTools->hide();
    studentsGrid->hide();
    // Without groups the right panel is shown just for its hint, as its tools and grid are hidden.
    // With groups it stays hidden until a node is focused.
    if (groupsModel->rowCount() == 0) {
        labelGroupName->setText(messageText(msg::NoGroupsYet));
        panelStudents->show();
    } else {
        labelGroupName->clear();
        panelStudents->hide();
    }
}

void GroupsCard::focusGroup(qint64 groupId)
{
    // Compares the IDs row by row. With groups 5, 7 and 9 in the tree, 7 makes row 1 current,
    // while 8 matches nothing and leaves the current node unchanged.
    for (int row = 0; row < groupsModel->rowCount(); ++row) {
        const QModelIndex node = groupsModel->index(row, 0);
        if (node.data(GroupIdRole).toLongLong() == groupId) {
            groupsTree->setCurrentIndex(node);
            return;
        }
    }
}

void GroupsCard::refreshAndFocusGroup(qint64 groupId)
{
    // The refresh leaves no node current, so focusing even the same group again counts as a change
    // and reloads its students through showFocusedGroup(). If the group no longer exists, nothing
    // is focused and the right panel stays hidden.
    refreshGroups();
    focusGroup(groupId);
}

void GroupsCard::showFocusedGroup()
{
    const qint64 groupId = focusedGroupId();
    if (groupId == 0)
        return;
    // The panel and the name are set before the students are read, so they are in place even when
    // that read throws.
    panelStudentsTools->show();
    panelStudents->show();
    labelGroupName->setText(messageText(msg::GroupNameTitle, {focusedGroupName()}));
    buildGroupStudents(groupId);
}

void GroupsCard::addGroup()
{
    GroupDialog dialog(m_userId);
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Must be read before the refresh, which would make it 0.
    const qint64 focused = focusedGroupId();
    if (!dataModule->insertGroup(m_userId, dialog.groupName())) {
        reportRefusedWrite();
        refreshAndFocusGroup(focused);
        return;
    }
    // Making the last node current also loads its student list: with four groups after the
    // refresh, row 3 is chosen.
    refreshGroups();
    // The new group has the highest ID, so it is the last node.
    if (groupsModel->rowCount() > 0)
        groupsTree->setCurrentIndex(groupsModel->index(groupsModel->rowCount() - 1, 0));
}

void GroupsCard::editGroup()
{
    // The ID is fixed before the dialog opens, and the same one serves the name check, the update
    // and the focusing afterwards.
    const qint64 groupId = focusedGroupId();
    if (groupId == 0)
        return;
    GroupDialog dialog(m_userId);
    dialog.setEditMode(true);
    dialog.setId(groupId);
    dialog.setGroupName(focusedGroupName());
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!dataModule->updateGroup(dialog.groupName(), groupId))
        reportRefusedWrite();
    // Runs after a refused write too, so the tree shows the server's name and not the one typed.
    refreshAndFocusGroup(groupId);
}

void GroupsCard::deleteGroup()
{
    const qint64 groupId = focusedGroupId();
    if (groupId == 0 || !confirmDelete())
        return;
    // After a successful delete there is nothing to focus again, so the right panel closes, or
    // shows the hint if this was the last group. A refused delete brings the group back into
    // focus.
    if (dataModule->deleteGroup(groupId)) {
        refreshGroups();
        return;
    }
    reportRefusedWrite();
    refreshAndFocusGroup(groupId);
}

// --- students -----------------------------------------------------------------

void GroupsCard::buildGroupStudents(qint64 groupId)
{
    ScreenCursorGuard busy(crBusy);
    try {
        DataSetModel& rows = *dataModule->studentsQuery;
        // The model is attached before the query runs, because studentsListed(), and with it the
        // grid's visibility, looks at the data set through the model.
        studentsModel->setDataSet(&rows);
        if (!dataModule->selectStudentsForGroup(groupId))
            throw Exception(messageText(msg::CouldNotConnect));
        showGridColumns(*studentsGrid, rows, StudentColumns);
        showStudentsGrid();
        // Like a freshly opened data set, the list stands on its first row.
        selectGridRow(*studentsGrid, rows.rowCount() > 0 ? 0 : -1);
    } catch (const Exception&) {
        // Each Exception raised above, also one from the query itself, reaches the caller as this
        // one message; exceptions of other types pass unchanged.
        throw Exception(messageText(msg::CouldNotConnect));
    }
}

void GroupsCard::showStudentsGrid()
{
    // An empty or closed list hides the whole grid, headers included.
    studentsGrid->setVisible(studentsListed());
}

void GroupsCard::rebuildStudentsAt(qint64 groupId, qint64 studentId)
{
    // The rebuild puts the grid on its first row, so the wanted student has to be selected after
    // it.
    buildGroupStudents(groupId);
    selectGridRow(*studentsGrid, gridRowOfId(*studentsModel->dataSet(), "ID", studentId));
}

void GroupsCard::addStudent()
{
    const qint64 groupId = focusedGroupId();
    if (groupId == 0)
        return;
    // The callback lets the dialog reopen this group's list when its checks have closed the query.
    StudentDialog dialog(m_userId, [this](qint64 gid) { buildGroupStudents(gid); });
    // A new student has no code to replace; the server makes the first one on insertion.
    dialog.buttonGenerateWorkNumber->setEnabled(false);
    dialog.setGid(groupId);
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    qint64 studentId = 0;
    QString code;
    QString error;
    // On success studentId holds the new student's ID, which rebuildStudentsAt() needs to find the
    // row. On failure the server's own error text is preferred to the general one.
    if (!dataModule->createStudentWithKey(groupId, dialog.initials(), QString(), studentId, code,
                                          error)) {
        prompts().showMessage(error.isEmpty() ? messageText(msg::FailedOperation) : error,
                              Prompts::MessageKind::Error);
        return;
    }
    rebuildStudentsAt(groupId, studentId);
}

void GroupsCard::editStudent()
{
    const qint64 groupId = focusedGroupId();
    const qint64 studentId = currentStudentId();
    if (groupId == 0 || studentId == 0)
        return;
    // Everything needed from the row is copied into the dialog before exec(): the dialog's checks
    // may rebuild the list and move the grid to its first row. Neither rows nor row may be relied
    // on after that.
    const DataSetModel& rows = *studentsModel->dataSet();
    const int row = studentsGrid->currentIndex().row();
    StudentDialog dialog(m_userId, [this](qint64 gid) { buildGroupStudents(gid); });
    dialog.setEditMode(true);
    dialog.setId(studentId);
    dialog.setGid(groupId);
    dialog.setInitials(rows.value(row, QStringLiteral("Initials")).toString());
    dialog.setIdentity(rows.value(row, QStringLiteral("Identity")).toString());
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool written = false;
    try {
        written = dataModule->updateStudent(dialog.initials(), dialog.identity(), studentId);
    } catch (...) {
        // The list is read again before the failure goes on, so the grid does not keep a state
        // from before the attempted write.
        rebuildStudentsAt(groupId, studentId);
        throw;
    }
    if (!written)
        reportRefusedWrite();
    rebuildStudentsAt(groupId, studentId);
}

void GroupsCard::deleteStudent()
{
    const qint64 groupId = focusedGroupId();
    const qint64 studentId = currentStudentId();
    if (groupId == 0 || studentId == 0 || !confirmDelete())
        return;
    if (dataModule->deleteStudent(studentId)) {
        // The deleted row cannot be selected again, so the list returns to its first row; a
        // refused delete goes back to the student instead.
        buildGroupStudents(groupId);
        return;
    }
    reportRefusedWrite();
    rebuildStudentsAt(groupId, studentId);
}
