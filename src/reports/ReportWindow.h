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
class ExamProject;
class Question;
class ResultTable;

// The report on finished participations of one uploaded exam. When shown it
// downloads the exam's project, states the price and asks for consent, reads
// the selected participations, scores each on the project and shows them in
// a table; only then is the balance charged, for what was delivered. A
// double-click shows a participation's result sheet on the main drawing
// surface; a click on a question of the sheet shows the question.
//
// The opener fills m_cid, m_eid and selections (finished participations only)
// and shows the window modally when selections is not empty.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);
    ~ReportWindow() override;

    bool m_closeAfterShow = false;
    qint32 m_finishedExaminersCount = 0;
    qint64 m_cid = 0;
    qint64 m_eid = 0;
    std::unique_ptr<ExamProject> m_downloadProject;
    ReportAnswers answers;
    QList<qint64> selections;

    // Cards and the panels other windows fill.
    QStackedWidget* cardPanel;
    QWidget* cardTable;
    QWidget* cardResult;
    QWidget* cardQuestion;
    QTableView* resultTableView;
    QScrollArea* scrollBoxResult;
    QWidget* panelResult;
    QLabel* panelQuestionTool; // its text is the question's caption
    QWidget* panelHeaderViewQuestion;
    QWidget* panelPageViewQuestion;
    QWidget* panelFooterViewQuestion;
    QProgressBar* progressBar; // shown only while something runs, see ProgressRun
    QAction* actionBack;
    QAction* actionBackToTable;
    QAction* actionBackToResult;

    // Shows a question of the loaded project in the question card: its
    // caption, its header and footer lines when they hold text, and its one
    // page (a picture, or a file to play) or the picker of its pages.
    void showQuestion(Question& question);

    // The result table; replaced by every load.
    ResultTable* clientDataSet() const { return m_clientDataSet; }

    // Shows the window's progress bar for as long as it lives, counting up
    // to maximum (0: a busy bar without a count); hidden again at its end,
    // also when the work fails.
    class ProgressRun
    {
    public:
        ProgressRun(ReportWindow& window, int maximum);
        ~ProgressRun();
        ProgressRun(const ProgressRun&) = delete;
        ProgressRun& operator=(const ProgressRun&) = delete;

    private:
        ReportWindow& m_window;
    };

public slots:
    // Does nothing while the project downloads (Escape, the close button and
    // the back action all end here).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeTableCard();
    QWidget* makeResultCard();
    QWidget* makeQuestionCard();

    void loadReport();
    void followResize();
    void showResultOfRow(const QModelIndex& index);
    void goBack();
    void backToTable();
    void backToResult();

    std::unique_ptr<ExamProject> downloadProject();
    // False when the server could not be reached (the window then closes).
    bool loadResults();
    void rebuildGridColumns();
    // Columns as wide as their content and caption, long texts elided at a
    // readable width; done once per load.
    void fitGridColumns();
    void showResultCard();
    void placeResultSurface();
    // Charges the documents of every scored participation; false when the
    // balance refused it.
    bool chargeDelivered();
    void closeAfterShow();

    ResultTable* m_clientDataSet = nullptr;
    bool m_shown = false;
    bool m_questionShown = false; // the surfaces have shown parts of the project
    int m_progressRuns = 0;       // ProgressRun objects alive
};

// The report window while it exists (the main window shows clicked
// questions in it).
extern QPointer<ReportWindow> reportWindow;
