#pragma once

#include "ExamPublisher.h"
#include "widgets/ModeCard.h"

class DurationEdit;
class ParticipantsPanel;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeView;
class ToggleSwitch;
class UploadExam;
class UploadExamsModel;

// The exam manager's card of the main window: the account's uploaded exams,
// split into active and not active ones, with the actions that publish,
// replace, remove, activate and deactivate them, and the editors of a not
// active exam's duration and flags.
class ExamManagerCard : public ModeCard
{
    Q_OBJECT
public:
    // userId is the signed-in account; the owner keeps it alive.
    explicit ExamManagerCard(const qint64& userId, QWidget* parent = nullptr);
    ~ExamManagerCard() override;

    void refresh() override { refreshUploadedExams(); }
    void setCaptions() override;
    // A duration still being typed is written before the window closes.
    void beforeCloseQuery() override;

    // The exam of the focused tree node; null for a root or no focus.
    UploadExam* focusedExam() const;

    // Left: tool bar and tree.
    QWidget* panelUploadedExams;
    QToolBar* actionToolBarExamManager;
    QAction* actionAddExamToUpload;
    QAction* actionRemoveExamFromUpload;
    QAction* actionReplaceUploadExam;
    QAction* actionRefreshUploadExams;
    QAction* actionTickets;
    QTreeView* uploadExamsTree;
    UploadExamsModel* uploadExamsModel;

    // Right: the card of the focused exam.
    QStackedWidget* cardPanelExamManager;

    QWidget* cardActiveExams;
    QWidget* panelActiveExam;
    QLabel* labelActiveExam;
    QLabel* labelNameOfActiveExam;
    QLineEdit* editNameOfActiveExam;
    QLabel* labelDurationOfActiveExam;
    DurationEdit* timeEditDurationOfActiveExam;
    QAction* actionDeactivateExam;
    QPushButton* buttonDoNonActive;
    // The participants of the active exam.
    ParticipantsPanel* panelExaminers;

    QWidget* cardNonActiveExams;
    QLabel* labelNonActiveExam;
    QLabel* labelNameOfNonActiveExam;
    QLineEdit* editNameOfNonActiveExam;
    QAction* actionActivateExam;
    QPushButton* buttonActivateExam;
    QLabel* labelDurationOfNonActiveExam;
    DurationEdit* timeEditDurationOfNonActiveExam;
    ToggleSwitch* toggleSwitchAutoResult;
    ToggleSwitch* toggleSwitchIsFree;

    void refreshUploadedExams();
    void publishExam();
    void replaceExam();
    void removeExam();
    void activateExam();
    void deactivateExam();
    // The tickets of the focused exam, active or not.
    void openTickets();
    void showFocusedExam();
    void saveExamDuration();
    // Saves the duration typed when its editor still has the focus.
    void saveTypedDuration();
    void toggleAutoResult();
    void toggleIsFree();

private:
    void createPanelUploadedExams();
    void createCardActiveExams();
    void createCardNonActiveExams();
    void connectHandlers();

    void showActiveExamCard(const UploadExam& exam);
    void showNonActiveExamCard(const UploadExam& exam);
    // Shows a duration in the not active exam's editor without writing it.
    void showNonActiveDuration(qint32 duration);
    // After a refresh: focuses the exam's node again, which shows its card.
    void focusUploadExam(qint64 id);

    const qint64& m_userId;
    ExamPublisher m_publisher;
};
