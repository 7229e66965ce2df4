#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Every message box, question, input box and file dialog of the program goes
// through one prompts object, so that tests can script the answers and see
// which message was shown. The windows install the widget-based one; tests
// install TScriptedPrompts.
class TPrompts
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

    virtual ~TPrompts() = default;

    // A centred message box reporting a failure or a result.
    virtual void ShowMessage(const QString& text) = 0;
    // A confirmation; the answer is Yes, No or (YesNoCancel only) Cancel.
    virtual Answer Question(const QString& text, Buttons buttons) = 0;
    // An input box; false when it was cancelled. value holds the default on entry.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                            bool password = false) = 0;
    // File dialogs; an empty text when cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& path,
                                 const QString& filter) = 0;
    virtual QString ExistingDirectory(const QString& caption, const QString& folder) = 0;
};

// The program-wide prompts; never null (a silent fallback until the windows
// install theirs).
TPrompts& Prompts();
// Installs prompts (not owned); null restores the fallback.
void SetPrompts(TPrompts* prompts);

// Prompts for tests: answers come from queues, everything shown is recorded.
// An empty queue answers No / Cancel / an empty name.
class TScriptedPrompts : public TPrompts
{
public:
    void ShowMessage(const QString& text) override;
    Answer Question(const QString& text, Buttons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                    bool password) override;
    QString OpenFileName(const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& path,
                         const QString& filter) override;
    QString ExistingDirectory(const QString& caption, const QString& folder) override;

    // Scripted answers, taken in order.
    QList<Answer> Answers;
    QList<std::optional<QString>> Inputs; // nullopt = Cancel
    QStringList FileNames;

    // What was shown, in order: message boxes, questions and input prompts.
    QStringList Messages;
    QStringList QuestionsAsked;
    QStringList InputsAsked;
};

// Installs prompts for the lifetime of the guard (tests).
class TPromptsGuard
{
public:
    explicit TPromptsGuard(TPrompts& prompts) { SetPrompts(&prompts); }
    ~TPromptsGuard() { SetPrompts(nullptr); }
    TPromptsGuard(const TPromptsGuard&) = delete;
    TPromptsGuard& operator=(const TPromptsGuard&) = delete;
};
