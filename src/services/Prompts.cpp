/*
 * Keeps the one prompts object that the program asks for messages, questions and file names, with
 * two implementations that open no window. prompts() returns the installed object, or the console
 * fallback while none is installed. ScriptedPrompts takes its answers from the front of queues and
 * records what it was asked; once a queue is empty it declines.
 */
#include "Prompts.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Used before the windows install their prompts: reports on the console and
// answers as a cancelled dialog would.
class FallbackPrompts : public Prompts
{
public:
    void showMessage(const QString& text, MessageKind) override { qWarning().noquote() << text; }
    Answer question(const QString& text, Buttons buttons) override
    {
        qWarning().noquote() << text;
        return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    bool inputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileNameWithSuffix(const QString&, const QString&, const QString&,
                                   const QString&) override
    {
        return {};
    }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
};

FallbackPrompts fallbackPrompts;
// Borrowed: the installed object must stay alive until setPrompts replaces it.
Prompts* currentPrompts = nullptr;

} // namespace

QString dialogStartFolder(std::initializer_list<QString> candidates)
{
    // Empty texts, missing folders and paths of files are passed over, so of {"", a deleted
    // folder, an existing one} the third is returned.
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

Prompts& prompts()
{
    return currentPrompts ? *currentPrompts : fallbackPrompts;
}

void setPrompts(Prompts* prompts)
{
    currentPrompts = prompts;
}

void ScriptedPrompts::showMessage(const QString& text, MessageKind kind)
{
    messages << text;
    messageKinds << kind;
}

Prompts::Answer ScriptedPrompts::question(const QString& text, Buttons buttons)
{
    // Runs before the answer is taken, so the callback can still queue the answer to this very
    // question.
    if (whileAsking)
        whileAsking();
    questionsAsked << text;
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

bool ScriptedPrompts::inputQuery(const QString& caption, const QString& prompt, QString& value,
                                 bool)
{
    // Caption "Login" and prompt "Name" are recorded as "Login: Name", even when the input is then
    // cancelled.
    inputsAsked << (caption.isEmpty() ? prompt : caption + QLatin1String(": ") + prompt);
    if (inputs.isEmpty())
        return false;
    // A queued nullopt is used up and cancels this one box, leaving value at its default.
    const std::optional<QString> next = inputs.takeFirst();
    if (!next)
        return false;
    value = *next;
    return true;
}

QString ScriptedPrompts::openFileName(const QString& caption, const QString& folder, const QString&)
{
    return nextFileName(caption, folder);
}

QString ScriptedPrompts::saveFileName(const QString& caption, const QString& path, const QString&)
{
    return nextFileName(caption, path);
}

QString ScriptedPrompts::saveFileNameWithSuffix(const QString& caption, const QString& path,
                                                const QString& filter, const QString&)
{
    return saveFileName(caption, path, filter);
}

QString ScriptedPrompts::existingDirectory(const QString& caption, const QString& folder)
{
    return nextFileName(caption, folder);
}

// Open, save and folder dialogs share one queue, so names must be queued in the order the dialogs
// appear. A queued empty name cancels one dialog and keeps the later names in step.
QString ScriptedPrompts::nextFileName(const QString& caption, const QString& start)
{
    fileDialogCaptions << caption;
    fileDialogStarts << start;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}
