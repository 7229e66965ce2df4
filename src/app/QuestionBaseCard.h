#pragma once

#include "ModeCard.h"

#include <QModelIndex>
#include <functional>

class AttachmentManager;
class ExamContainer;
class ExamNode;
class ExamTreeModel;
class NameEdit;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTreeView;
class Question;

// The question-base mode: the open base as a tree beside a card panel for
// the focused row. There is no saving: every change is written into the base
// file at once (a new record before its parent's, both in one edit of the
// store). Only one question's content is in memory at a time: focusing a
// question reads it and drops the one read before. Rows refer to the base's
// objects without owning them; the tree is emptied before the base is freed.
class QuestionBaseCard : public ModeCard
{
    Q_OBJECT
public:
    explicit QuestionBaseCard(QWidget* parent = nullptr);
    ~QuestionBaseCard() override;

    // Asks for a new base and creates it; true when it was created (then
    // with message 185). Any open base is closed first.
    bool createQuestionBase();
    // Opens the base at path after its login; true when it was opened. The
    // caller closes the open base first.
    bool openQuestionBase(const QString& path);
    // Asks for a base file and opens it; any open base is closed first.
    void openQuestionBaseFromDialog();
    // Lets every opened attachment write back, then frees the base.
    void closeQuestionBase();
    // Fills the tree from the open base and focuses its root.
    void showQuestionBaseTree();

    // Structure edits on the focused row.
    void addFolder();
    void addQuestion();
    void deleteFocused();
    void moveUp();
    void moveDown();
    // The dropped node becomes the target folder's first child.
    bool dropNode(const QModelIndex& dragged, const QModelIndex& target);
    // Fills questions of the open project from the open base in the
    // make-exam window; nothing happens while no project is open.
    void makeExam();

    // Files of the focused folder, by their index in its list.
    void addFile();
    void viewFile(int index);
    void renameFile(int index);
    void deleteFile(int index);

    QModelIndex findNodeOfObject(const void* object) const;
    QModelIndex focusedNode() const;
    void focusNode(const QModelIndex& index);
    // The question whose content is in memory, if any.
    Question* loadedQuestion() const { return m_loadedQuestion; }

    void setCaptions() override;

    // Shows a dialog modally; true when it was accepted. Tests fill the
    // dialog and answer instead.
    std::function<bool(QDialog& dialog)> runDialog;
    // This computer's machine text.
    std::function<QString()> machineText;
    // A base was created or opened (with its path), or closed.
    std::function<void(const QString& path)> onBaseOpened;
    std::function<void()> onBaseClosed;
    // The tree is about to be shown: the mode switches to this card.
    std::function<void()> beforeShowTree;
    // The make-exam window closed: the project's questions may have changed.
    std::function<void()> afterMakeExam;
    // The file of the open base; empty when none is open.
    const QString& openPath() const { return m_openPath; }
    // A write-back of an opened attachment; set as the program-wide handler.
    void writeBackFile(AttachmentManager* sender, const QByteArray& stream);

    QTreeView* treeStructure = nullptr;
    ExamTreeModel* structureModel = nullptr;
    QStackedWidget* cardPanelDatabase = nullptr;
    QWidget* cardDatabase = nullptr;
    QWidget* cardDBContainer = nullptr;
    QWidget* cardDBQuestion = nullptr;
    QWidget* cardDBHeader = nullptr;
    QWidget* cardDBFooter = nullptr;
    QWidget* cardDBPage = nullptr;
    NameEdit* editRootName = nullptr;
    QPushButton* buttonAddDBContainer = nullptr;
    QPushButton* buttonMakeExam = nullptr;
    NameEdit* editContainerName = nullptr;
    QPushButton* buttonAddDBContainerToCurrent = nullptr;
    QPushButton* buttonAddDBQuestion = nullptr;
    QPushButton* buttonDBDeleteContainer = nullptr;
    QPushButton* buttonDBContainerUp = nullptr;
    QPushButton* buttonDBContainerDown = nullptr;
    QScrollArea* scrollBoxFiles = nullptr;
    QLabel* panelExamFilesInfo = nullptr;
    QWidget* panelExamFilesAdd = nullptr;
    QPushButton* buttonExamFileAdd = nullptr;
    QPushButton* buttonDBDeleteQuestion = nullptr;
    QPushButton* buttonDBDeletePage = nullptr;

private:
    void buildComponents();
    QWidget* buildRootCard();
    QWidget* buildContainerCard();
    void connectButtons();
    void focusChanging(const QModelIndex& previous, const QModelIndex& current);
    void focusChanged(const QModelIndex& current);
    void loadQuestion(const QModelIndex& index, Question& question);
    void forgetLoadedQuestion();
    void renameRoot();
    void renameFolder();
    // The folder or root a structure edit adds to; null for other rows.
    ExamContainer* focusedContainer() const;
    void addChild(std::unique_ptr<ExamNode> child, ExamContainer& parent);
    void deleteNode(const QModelIndex& index);
    void deletePage(const QModelIndex& index);
    void moveFocused(int step);
    ExamContainer* shownFolder() const;
    void buildFilePanels();

    Question* m_loadedQuestion = nullptr;
    QString m_openPath;
};
