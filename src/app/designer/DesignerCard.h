#pragma once

#include "ExamEditorCard.h"

class ExamContainer;
class ExamProperty;
class ItemPanel;
class NameEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class ToggleSwitch;

// The designer mode: the open project as a tree beside a card panel that
// shows the editor of the focused row. Editors write into the model at once
// while the shown object is in edit mode (set at the end of each card's
// fill, cleared when the focus moves on); filling a card never counts as an
// edit. Structure edits (new subject, question, page and file page, delete,
// go to the subject) act on the focused row; each edit marks the project
// changed. Rows refer to the
// project's objects without owning them: every removal takes the row away
// before the object is freed, and the tree is emptied before the project is
// replaced or freed.
class DesignerCard : public ExamEditorCard
{
    Q_OBJECT
public:
    explicit DesignerCard(QWidget* parent = nullptr);
    ~DesignerCard() override;

    // Rebuilds the tree from the open project and focuses its root.
    void showProjectTree();
    // Removes every row; call before the project is freed or replaced.
    void emptyTree();
    // Structure edits.
    void newSubject();
    void newQuestion();
    void deleteFocused() override;

    // The project's image list: 0 root, 1 subject, 2 question, 3 header,
    // 4 page, 5 footer.
    static const QList<QIcon>& projectImages();

    // Card fills (DesignerEditors).
    void showProjectCard();
    void showSubjectCard(ExamContainer& subject);
    void buildExamPropertyPanels();

    void setCaptions() override;

    QWidget* cardProject = nullptr;
    QWidget* cardPredmet = nullptr;
    // Project card.
    QLabel* labelExamTitle = nullptr;
    QLabel* labelProjectName = nullptr;
    NameEdit* editExamName = nullptr;
    ToggleSwitch* toggleSwitchSubjectInternalNumbering = nullptr;
    QPushButton* buttonBanner = nullptr;
    QScrollArea* scrollBoxExamProperties = nullptr;
    QLabel* panelExamPropertiesInfo = nullptr;
    QWidget* panelExamPropertyAdd = nullptr;
    QPushButton* buttonExamPropertyAdd = nullptr;
    // Subject card.
    QLabel* labelPredmetTitle = nullptr;
    QLabel* labelPredmetName = nullptr;
    NameEdit* editPredmetName = nullptr;
    ToggleSwitch* toggleSwitchMixable = nullptr;
    QPushButton* buttonNewPredmet = nullptr;
    QPushButton* buttonDeletePredmet = nullptr;
    QPushButton* buttonNewQuestion = nullptr;

private:
    void buildComponents();
    void buildCards();
    // DesignerEditors.
    void buildProjectCard();
    void buildSubjectCard();
    void connectEditors();
    void examNameChanged();
    void numberingClicked();
    void subjectNameChanged();
    void mixableClicked();
    void addExamProperty();
    void editExamProperty(ItemPanel& panel);
    void deleteExamProperty(ItemPanel& panel);
    bool runExamPropertyDialog(ExamProperty* property);
    void connectButtons();
    void markChanged();
    bool confirm(int messageRow) const;
    bool parentHolds(const QModelIndex& index, bool container) const;
    void focusChanged(const QModelIndex& current) override;
    ExamContainer* editedRoot() const override;
    void questionParamsEdited(Question& question) override;
    void questionContentEdited(Question& question) override;
    void screenCaptureClosed() override;
    void deletePage(const QModelIndex& index);
    void deleteNode(const QModelIndex& index, bool renumber);
};
