#pragma once

#include "ExamTree.h"

#include <QDialog>
#include <functional>

class ClusterStore;
class ExamTreeModel;
class QLabel;
class QPushButton;
class QTreeView;

// Fills questions of an exam project with questions drawn from a question
// base. The organiser marks a group of like questions of one subject in the
// project tree (the slots) and any questions of the base tree (the
// candidates); building copies a fitting candidate into each slot. The
// marks are the model's checked flags and stay on the nodes afterwards.
class MakeExamDialog : public QDialog
{
    Q_OBJECT
public:
    MakeExamDialog(ExamProject& project, QuestionBase& base, ClusterStore& store,
                   QWidget* parent = nullptr);

    // Fills the slots (see fillSlotsFromBase) under the busy cursor and says
    // how many were filled, or why none.
    void buildExam();
    // Empties the slots and gives them new GUIDs.
    void clearContent();
    // Shows the kind of the question clicked last; nothing before a click.
    void showInfo();
    // Counts the ticked base questions ready for use that fit the marked
    // questions of the project (those like the one clicked last).
    void showFittingCount();

    // The random source of the build.
    RandomIndex randomIndex = systemRandomIndex;
    // Shows a question's kind modally; tests look instead.
    std::function<void(Question& question)> showQuestionInfo;

    QWidget* panelTool;
    QPushButton* buttonBuild;
    QPushButton* buttonClearContent;
    QPushButton* buttonInfo;
    QLabel* labelHint;
    QLabel* labelFitting;
    QTreeView* treeProject;
    ExamTreeModel* projectModel;
    QTreeView* treeBase;
    ExamTreeModel* baseModel;

private:
    void buildTools();
    QTreeView* buildTree(ExamTreeModel* model, const QString& name);
    void fillTrees();
    void markSlots(const QModelIndex& index);
    void markCandidates(const QModelIndex& index);
    void repaintTrees();
    QString fillOutcome(int filled, int marked) const;

    ExamProject& m_project;
    QuestionBase& m_base;
    ClusterStore& m_store;
    // The nodes stay while the window is open: nothing here adds or removes
    // one, so the pointer cannot dangle.
    Question* m_lastClicked = nullptr;
};
