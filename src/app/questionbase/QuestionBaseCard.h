#pragma once

#include "designer/ExamEditorCard.h"

#include <QModelIndex>

#include <array>
#include <functional>

class AttachmentManager;
class ExamContainer;
class ExamNode;
class NameEdit;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;

// The question-base mode: the open base as a tree beside a card panel for
// the focused row. There is no saving: every change is written into the base
// file at once (a new record before its parent's, both in one edit of the
// store): a question's parameters by its folder's structure record, its
// header, pages and footer by its own data record. Only one question's
// content is in memory at a time: focusing a question reads it and drops the
// one read before. Rows refer to the base's objects without owning them; the
// tree is emptied before the base is freed.
class QuestionBaseCard : public ExamEditorCard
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
    void deleteFocused() override;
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

    // The question whose content is in memory, if any.
    Question* loadedQuestion() const { return m_loadedQuestion; }

    void setCaptions() override;
    // Making an exam needs an open exam project: without one the button is
    // disabled and its tool tip says why.
    void updateMakeExamButton();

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
    // The make-exam window opens, and closed: the project's questions may
    // have changed.
    std::function<void()> beforeMakeExam;
    std::function<void()> afterMakeExam;
    // The file of the open base; empty when none is open.
    const QString& openPath() const { return m_openPath; }
    // A write-back of an opened attachment; set as the program-wide handler.
    void writeBackFile(AttachmentManager* sender, const QByteArray& stream);

    QWidget* cardDatabase = nullptr;
    QWidget* cardDBContainer = nullptr;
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
    QPushButton* buttonDBQuestionUp = nullptr;
    QPushButton* buttonDBQuestionDown = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    QWidget* buildRootCard();
    QWidget* buildContainerCard();
    void connectButtons();
    // Warns that the base's copy stayed behind it (when opening it, or
    // after a change that the base holds).
    void showCopyBehind(bool atOpening, const QString& copyPath, const QString& reason);
    void focusChanging(const QModelIndex& previous, const QModelIndex& current) override;
    void focusChanged(const QModelIndex& current) override;
    ExamContainer* editedRoot() const override;
    void questionParamsEdited(Question& question) override;
    void questionContentEdited(Question& question) override;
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
    // The loaded question's data record is serialised into one of these on
    // every edit, in turn: the store keeps the bytes it wrote last (for the
    // next comparison), so the other buffer is free to be reused, and a
    // header keystroke allocates nothing.
    std::array<QByteArray, 2> m_recordBuffers;
    int m_nextBuffer = 0;
};
