#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

// Every message box, question, input box and file dialog of the program goes
// through one prompts object, so that tests can script the answers and see
// which message was shown. The windows install the widget-based one; tests
// install ScriptedPrompts.
class Prompts
{
public:
    enum class Answer
    {
        Yes,
        No,
        Cancel,
        Ok
    };
    enum class Buttons
    {
        YesNo,
        YesNoCancel
    };
    // How a message box presents itself: a result or notice, something the
    // organiser should heed, or a failure.
    enum class MessageKind
    {
        Information,
        Warning,
        Error
    };

    virtual ~Prompts() = default;

    // A centred message box reporting a result or a failure.
    virtual void showMessage(const QString& text, MessageKind kind = MessageKind::Information) = 0;
    // A confirmation; the answer is Yes, No or (YesNoCancel only) Cancel.
    virtual Answer question(const QString& text, Buttons buttons) = 0;
    // An input box; false when it was cancelled. value holds the default on entry.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password = false) = 0;
    // File dialogs; an empty text when cancelled.
    virtual QString openFileName(const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // A save dialog's path is a folder, or a file in it to offer.
    virtual QString saveFileName(const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    // A save dialog that adds suffix (without its dot) to a name typed
    // without one and asks nothing about an existing file: the caller
    // settles the final name and asks before it replaces a file.
    virtual QString saveFileNameWithSuffix(const QString& caption, const QString& path,
                                           const QString& filter, const QString& suffix) = 0;
    virtual QString existingDirectory(const QString& caption, const QString& folder) = 0;
};

// The folder a file dialog starts in: the first of candidates that is a
// folder on disk, else the user's documents folder (the home folder when
// there is none). A dialog given no folder would start in the working
// folder, which is where the program is installed.
QString dialogStartFolder(std::initializer_list<QString> candidates);

// The program-wide prompts; never null (a silent fallback until the windows
// install theirs).
Prompts& prompts();
// Installs prompts (not owned); null restores the fallback.
void setPrompts(Prompts* prompts);

// Prompts for tests: answers come from queues, everything shown is recorded.
// An empty queue answers No / Cancel / an empty name.
class ScriptedPrompts : public Prompts
{
public:
    void showMessage(const QString& text, MessageKind kind = MessageKind::Information) override;
    Answer question(const QString& text, Buttons buttons) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    QString openFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& path,
                         const QString& filter) override;
    // The scripted name as it is, as a dialog that ignores the suffix gives it.
    QString saveFileNameWithSuffix(const QString& caption, const QString& path,
                                   const QString& filter, const QString& suffix) override;
    QString existingDirectory(const QString& caption, const QString& folder) override;

    // Scripted answers, taken in order.
    QList<Answer> answers;
    QList<std::optional<QString>> inputs; // nullopt = Cancel
    QStringList fileNames;

    // What was shown, in order: message boxes, questions and input prompts.
    QStringList messages;
    QList<MessageKind> messageKinds; // one per entry of messages
    // Forgets the message boxes shown so far.
    void clearMessages()
    {
        messages.clear();
        messageKinds.clear();
    }
    QStringList questionsAsked;
    QStringList inputsAsked;
    // Runs at every question while it is on screen, as another window or
    // program would act meanwhile.
    std::function<void()> whileAsking;
    // Where each file dialog started: its folder, or the file it offered.
    QStringList fileDialogStarts;
    // The caption of each file dialog, in the same order.
    QStringList fileDialogCaptions;

private:
    QString nextFileName(const QString& caption, const QString& start);
};

// Installs prompts for the lifetime of the guard (tests).
class PromptsGuard
{
public:
    explicit PromptsGuard(Prompts& prompts) { setPrompts(&prompts); }
    ~PromptsGuard() { setPrompts(nullptr); }
    PromptsGuard(const PromptsGuard&) = delete;
    PromptsGuard& operator=(const PromptsGuard&) = delete;
};
