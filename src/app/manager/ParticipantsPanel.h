#pragma once

#include <QWidget>
#include <functional>

class DataGridModel;
class QPushButton;
class QTableView;

// The participations of the active exam shown in the exam manager: who
// applied, waits, sits or has finished the exam. From here the organiser
// accepts applications, removes participations (their results on the web
// service too) and opens the report on the finished ones.
class ParticipantsPanel : public QWidget
{
    Q_OBJECT
public:
    // userId is the signed-in account; the owner keeps it alive.
    explicit ParticipantsPanel(const qint64& userId, QWidget* parent = nullptr);

    void setCaptions();

    // The ID of the focused uploaded exam when it is active, else 0; the
    // report is only offered for such an exam.
    std::function<qint64()> activeExamId;

    // Builds the list for an exam; raises message 16 when it cannot be read.
    void buildExaminers(qint64 examId);
    void refreshExaminers();
    void acceptSelection();
    void declineSelection();
    void openReport();

    // The text a stored state is shown with in the current language.
    static QString stateText(const QString& state);

    QPushButton* buttonRefreshExaminers;
    QPushButton* buttonAcceptSelectionExaminers;
    QPushButton* buttonDeclineSelectionExaminers;
    QPushButton* buttonReport;
    QTableView* examinersGrid;
    DataGridModel* examinersModel;

private:
    bool hasRows() const;
    void showGrid();
    // Widths that show the texts whole (the state) and waste no room (the
    // group).
    void fitColumns();
    // The participations to report on: the finished ones among the selected
    // rows, in the order they were selected.
    QList<qint64> finishedSelection() const;
    void showReport(qint64 examId, const QList<qint64>& selections);

    const qint64& m_userId;
};
