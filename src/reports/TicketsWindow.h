#pragma once

#include "UploadExam.h"

#include <QDialog>
#include <memory>

class DataGridModel;
class DataSetModel;
class QLabel;
class QPushButton;
class QTableView;
class ServerWatch;

// The tickets of one uploaded exam: new ones are made by the server against
// the account's balance (one unit a ticket), the selected unexported ones
// are written to a text file and marked exported, and the exported ones can
// be deleted. Exported tickets cannot be selected.
class TicketsWindow : public QDialog
{
public:
    // userId is the signed-in account whose balance pays; exam is copied,
    // so a refresh of the exam list cannot pull it away.
    TicketsWindow(qint64 userId, const UploadExam& exam);
    ~TicketsWindow() override;

    const UploadExam& uploadExam() const { return m_uploadExam; }
    // The rows the grid shows.
    const DataSetModel& tickets() const { return *m_tickets; }
    // A sale of the exam whose outcome is not known yet: no new sale until
    // the server has been asked again what it made.
    bool awaitingServer() const;

    QWidget* panelTool;
    QPushButton* buttonCreateTickets;
    QPushButton* buttonExportTickets;
    QLabel* panelSel;
    QPushButton* buttonClearExported;
    QTableView* grid;
    DataGridModel* gridModel;
    QLabel* footerCount;
    QLabel* footerExported;

    void createTickets();
    void exportTickets();
    void clearExported();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the exam's tickets; a failure is shown and closes the window.
    void loadTickets();
    void dropExportedFromSelection();
    void showSelectedCount();
    void showFooter();
    // The selected rows in the order the grid lists its selection.
    QList<int> selectedRows() const;
    // Makes the tickets; false when nothing was made (already reported).
    bool generate(int count, bool digit, bool upper, bool lower);
    // Settles the account's money steps whose outcome is not known yet;
    // selling is on exactly when no sale of the exam stays unsettled.
    void settleSales();
    // While a sale's outcome could not be learnt: no new sale, and the list
    // is loaded again (settling it first) once the server answers.
    void awaitServer();
    bool writeTicketFile(const QString& path, const QStringList& codes);

    qint64 m_userId;
    UploadExam m_uploadExam;
    std::unique_ptr<DataSetModel> m_tickets;
    bool m_loaded = false;
    ServerWatch* m_serverWatch;
};
