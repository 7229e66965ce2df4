#pragma once

#include "widgets/ModeCard.h"

class DataGridModel;
class QAction;
class QLabel;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QTreeView;

// The groups mode's card of the main window: the account's student groups
// on the left, the students of the focused group on the right, and the
// actions that add, edit and delete both. Every change is written to the
// server at once; the views then show what the server holds.
class GroupsCard : public ModeCard
{
    Q_OBJECT
public:
    // userId is the signed-in account; the owner keeps it alive.
    explicit GroupsCard(const qint64& userId, QWidget* parent = nullptr);

    void refresh() override { refreshGroups(); }
    void setCaptions() override;

    // (Re)builds the student grid for a group; raises message 16 when the
    // list cannot be read.
    void buildGroupStudents(qint64 groupId);

    // The group of the focused tree node; 0 when none is focused.
    qint64 focusedGroupId() const;
    // The ID of the student grid's current row; 0 when there is none.
    qint64 currentStudentId() const;

    // Left: tool bar and tree.
    QWidget* panelGroups;
    QToolBar* actionToolBarGroups;
    QAction* actionAddGroup;
    QAction* actionEditGroup;
    QAction* actionRefreshGroups;
    QAction* actionDeleteGroup;
    QTreeView* groupsTree;
    QStandardItemModel* groupsModel;

    // Right: the focused group's students.
    QWidget* panelStudents;
    QWidget* panelGroupName;
    QLabel* labelGroupName;
    QWidget* panelStudentsTools;
    QToolBar* actionToolBarStudents;
    QAction* actionAddStudent;
    QAction* actionEditStudent;
    QAction* actionDeleteStudent;
    QTableView* studentsGrid;
    DataGridModel* studentsModel;

    void refreshGroups();
    void addGroup();
    void editGroup();
    void deleteGroup();
    void addStudent();
    void editStudent();
    void deleteStudent();
    void showFocusedGroup();

private:
    void createPanelGroups();
    void createPanelStudents();
    void connectHandlers();

    // Fills the tree from the group manager; no node is focused afterwards.
    void initGroupsTree();
    // After a change: the groups as the server has them, the group focused again.
    void refreshAndFocusGroup(qint64 groupId);
    void focusGroup(qint64 groupId);
    QString focusedGroupName() const;
    // The student list read again, its row of studentId current.
    void rebuildStudentsAt(qint64 groupId, qint64 studentId);
    bool studentsListed() const;
    void showStudentsGrid();

    const qint64& m_userId;
};
