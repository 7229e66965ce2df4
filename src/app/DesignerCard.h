#pragma once

#include "ModeCard.h"

#include <QModelIndex>

class ExamNode;
class ExamTreeModel;
class QPushButton;
class QStackedWidget;
class QTreeView;

// The designer mode: the open project as a tree beside a card panel that
// shows the editor of the focused row. Structure edits (new subject,
// question, page and file page, delete, go to the subject) act on the
// focused row; each edit marks the project changed. Rows refer to the
// project's objects without owning them: every removal takes the row away
// before the object is freed, and the tree is emptied before the project is
// replaced or freed.
class DesignerCard : public ModeCard
{
    Q_OBJECT
public:
    explicit DesignerCard(QWidget* parent = nullptr);
    ~DesignerCard() override;

    // Rebuilds the tree from the open project and focuses its root.
    void showProjectTree();
    // Removes every row; call before the project is freed or replaced.
    void emptyTree();
    // The row of a model object; invalid when the tree does not show it.
    QModelIndex findNodeOfObject(const void* object) const;
    QModelIndex focusedNode() const;
    void focusNode(const QModelIndex& index);

    // Structure edits.
    void newSubject();
    void newQuestion();
    void newPage();
    void newFilePage();
    void deleteFocused();
    void goToSubject();

    // The project's image list: 0 root, 1 subject, 2 question, 3 header,
    // 4 page, 5 footer.
    static const QList<QIcon>& projectImages();

    void setCaptions() override;

    QTreeView* treeStructure = nullptr;
    ExamTreeModel* structureModel = nullptr;
    QStackedWidget* cardPanelProject = nullptr;
    QWidget* cardProject = nullptr;
    QWidget* cardPredmet = nullptr;
    QWidget* cardQuestion = nullptr;
    QWidget* cardHeader = nullptr;
    QWidget* cardFooter = nullptr;
    QWidget* cardPage = nullptr;
    QWidget* cardFile = nullptr;

    QPushButton* buttonNewPredmet = nullptr;
    QPushButton* buttonDeletePredmet = nullptr;
    QPushButton* buttonNewQuestion = nullptr;
    QPushButton* buttonDeleteQuestion = nullptr;
    QPushButton* buttonGotoSubject = nullptr;
    QPushButton* buttonAddPage = nullptr;
    QPushButton* buttonAdditionalItemsForDesign = nullptr;
    QPushButton* buttonDeletePage = nullptr;
    QPushButton* buttonDeleteFile = nullptr;

private:
    void buildComponents();
    void buildCards();
    void connectButtons();
    void focusChanging(const QModelIndex& previous, const QModelIndex& current);
    void focusChanged(const QModelIndex& current);
    void addPage(bool filePage);
    void markChanged();
    bool confirm(int messageRow) const;
    bool parentHolds(const QModelIndex& index, bool container) const;
    void deletePage(const QModelIndex& index);
    void deleteNode(const QModelIndex& index, bool renumber);
};
