#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class ExamProject;
class UploadExam;

// The steps that keep an uploaded exam's three places together: its row of
// TQ_Exams, its project file in the FTP store and its package on the exam
// web service. Publishing writes them in that order; removing deletes the
// package, the row and then the file. Questions and messages go through the
// prompts; failures the user must see are raised as Exception.
//
// The window plugs in what happens to the tree: refresh reloads the account's
// exams and rebuilds the tree (every UploadExam pointer is invalid
// afterwards), hideExamCard hides the panel of the focused exam. Exams are
// therefore named by their row id and worked on as copies: transfers let
// events run, and nothing may point into the list across them.
class ExamPublisher
{
public:
    // The FTP folder of uploaded projects and the name of one exam's file.
    static const QString ExamsFolder;
    static QString examFileName(const UploadExam& exam);

    std::function<void()> refresh;
    std::function<void()> hideExamCard;

    // Publishes a project file chosen by the organiser as a new exam of the
    // account.
    void addExam(qint64 userId);
    // Gives the exam the project of another file, keeping its row and
    // tickets; refused while the exam has participants.
    void replaceExam(qint64 userId, qint64 examId);
    // Deletes the exam from the web service, the database and the FTP store.
    void removeExam(qint64 userId, qint64 examId);
    // Writes the exam's flags and activity to its row and to the web
    // service. True when both took them; when the service refuses, the row
    // keeps its previous activity. The listed exam follows the row.
    bool changeActive(qint64 userId, qint64 examId, bool active, bool autoResult, bool isFree);

private:
    // A project file read for publishing: its bytes as on disk and the
    // project loaded from them.
    struct LoadedProject
    {
        QByteArray bytes;
        std::unique_ptr<ExamProject> project;
        ~LoadedProject();
    };

    // Asks for the file (saving the open project first when the organiser
    // wants that); false when the organiser cancelled.
    static bool chooseProjectFile(QString& path);
    static std::unique_ptr<LoadedProject> loadProject(const QString& path);
    // Shows why the project cannot be published; true when it can.
    static bool checkUploadAble(const ExamProject& project);
    // Asks for an exam password of exactly 8 characters; false on Cancel.
    static bool askExamPassword(QString& password);
    // Stores the project file's bytes as the exam's FTP file behind the
    // progress window; true when stored.
    static bool uploadProjectFile(const QByteArray& bytes, const UploadExam& exam);
    // A copy of the listed exam with this id; raises "Failed operation!"
    // when the list no longer holds it.
    static UploadExam listedExam(qint64 examId);
};
