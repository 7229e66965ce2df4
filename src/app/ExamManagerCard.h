#pragma once

#include "ExamPublisher.h"
#include "ModeCard.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QToolBar;
class QTreeView;
class TToggleSwitch;
class TUploadExam;
class TUploadExamsModel;

// The exam manager's card of the main window: the account's uploaded exams,
// split into active and not active ones, with the actions that publish,
// replace, remove, activate and deactivate them, and the editors of a not
// active exam's duration and flags.
class TCardExamManager : public TModeCard
{
    Q_OBJECT
public:
    // UserID is the signed-in account; the owner keeps it alive.
    explicit TCardExamManager(const qint64& UserID, QWidget* parent = nullptr);

    void Refresh() override { ActionRefreshUploadExamsExecute(); }
    void SetCaptions() override;

    // Builds the participants list of the active exam whose card is shown.
    std::function<void(qint64 ExamID)> BuildExaminers;

    // The exam of the focused tree node; null for a root or no focus.
    TUploadExam* FocusedExam() const;

    // Left: tool bar and tree.
    QWidget* PanelUploadedExams;
    QToolBar* ActionToolBarExamManager;
    QAction* ActionAddExamToUpload;
    QAction* ActionRemoveExamFromUpload;
    QAction* ActionReplaceUploadExam;
    QAction* ActionRefreshUploadExams;
    QAction* ActionTickets;
    QTreeView* VST_UploadExams;
    TUploadExamsModel* UploadExamsModel;

    // Right: the card of the focused exam.
    QStackedWidget* CardPanelExamManager;

    QWidget* CardActiveExams;
    QWidget* PanelActiveExam;
    QLabel* LabelActiveExam;
    QLabel* LabelNameOfActiveExam;
    QLineEdit* EditNameOfActiveExam;
    QLabel* LabelDurationOfActiveExam;
    QTimeEdit* cxTimeEditDurationOfActiveExam;
    QAction* ActionDeactivateExam;
    QPushButton* ButtonDoNonActive;
    // The participants of the active exam are shown here.
    QWidget* PanelExaminers;

    QWidget* CardNonActiveExams;
    QLabel* LabelNonActiveExam;
    QLabel* LabelNameOfNonActiveExam;
    QLineEdit* EditNameOfNonActiveExam;
    QAction* ActionActivateExam;
    QPushButton* ButtonActivateExam;
    QLabel* LabelDurationOfNonActiveExam;
    QTimeEdit* cxTimeEditDurationOfNonActiveExam;
    TToggleSwitch* ToggleSwitchAutoResult;
    TToggleSwitch* ToggleSwitchIsFree;

    void ActionRefreshUploadExamsExecute();
    void ActionAddExamToUploadExecute();
    void ActionReplaceUploadExamExecute();
    void ActionRemoveExamFromUploadExecute();
    void ActionActivateExamExecute();
    void ActionDeactivateExamExecute();
    void VST_UploadExamsFocusChanged();
    void cxTimeEditDurationOfExamPropertiesEditValueChanged();
    void ToggleSwitchAutoResultClick();
    void ToggleSwitchIsFreeClick();

private:
    void CreatePanelUploadedExams();
    void CreateCardActiveExams();
    void CreateCardNonActiveExams();
    void ConnectHandlers();

    void ShowActiveExamCard(const TUploadExam& exam);
    void ShowNonActiveExamCard(const TUploadExam& exam);
    // Shows a duration in the not active exam's editor without writing it.
    void ShowNonActiveDuration(qint32 Duration);
    // After a refresh: focuses the exam's node again, which shows its card.
    void FocusUploadExam(qint64 ID);

    const qint64& fUserID;
    TExamPublisher fPublisher;
};
