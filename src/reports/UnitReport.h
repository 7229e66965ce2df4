#pragma once

#include "ResultLoader.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QModelIndex;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class TExamTreeBase;
class TResultTable;

// The report on finished participations of one uploaded exam. When shown it
// downloads the exam's project, states the price and asks for consent, reads
// the selected participations, scores each on the project and shows them in
// a table; only then is the balance charged, for what was delivered. A
// double-click shows a participation's result sheet on the main drawing
// surface; a click on a question of the sheet shows the question.
//
// The opener fills fCID, fEID and Selections (finished participations only)
// and shows the window modally when Selections is not empty.
class TFormReport : public QDialog
{
    Q_OBJECT
public:
    explicit TFormReport(QWidget* parent = nullptr);
    ~TFormReport() override;

    bool fCloseAfterShow = false;
    qint32 fFinishedExaminersCount = 0;
    qint64 fCID = 0;
    qint64 fEID = 0;
    std::unique_ptr<TExamTreeBase> fDownloadProject;
    TReportAnswers Answers;
    QList<qint64> Selections;

    // Cards and the panels other windows fill.
    QStackedWidget* CardPanel;
    QWidget* CardTable;
    QWidget* CardResult;
    QWidget* CardQuestion;
    QTableView* cxGridDBTableView;
    QScrollArea* ScrollBoxResult;
    QWidget* PanelResult;
    QLabel* PanelQuestionTool; // its text is the question's caption
    QWidget* PanelHeaderViewQuestion;
    QWidget* PanelPageViewQuestion;
    QWidget* PanelFooterViewQuestion;
    QProgressBar* cxProgressBar;
    QAction* ActionBack;
    QAction* ActionBackToTable;
    QAction* ActionBackToResult;

    // The result table; replaced by every load.
    TResultTable* ClientDataSet() const { return fClientDataSet; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakeTableCard();
    QWidget* MakeResultCard();
    QWidget* MakeQuestionCard();

    void FormShow();
    void FormResize();
    void cxGridDBTableViewCellDblClick(const QModelIndex& index);
    void ActionBackExecute();
    void ActionBackToTableExecute();
    void ActionBackToResultExecute();

    std::unique_ptr<TExamTreeBase> DownloadProject();
    // False when the server could not be reached (the window then closes).
    bool LoadResults();
    void RebuildGridColumns();
    void ShowResultCard();
    void PlaceResultSurface();
    // Charges the documents of every scored participation; false when the
    // balance refused it.
    bool ChargeDelivered();
    void CloseAfterShow();

    TResultTable* fClientDataSet = nullptr;
    bool fShown = false;
};

// The report window while it exists (the main window shows clicked
// questions in it).
extern QPointer<TFormReport> FormReport;
