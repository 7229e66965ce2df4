#include "Prompts.h"

#include <QDebug>

namespace {

// Used before the windows install their prompts: reports on the console and
// answers as a cancelled dialog would.
class TFallbackPrompts : public TPrompts
{
public:
    void ShowMessage(const QString& text) override { qWarning().noquote() << text; }
    Answer Question(const QString& text, Buttons buttons) override
    {
        qWarning().noquote() << text;
        return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
    }
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString ExistingDirectory(const QString&, const QString&) override { return {}; }
};

TFallbackPrompts fallbackPrompts;
TPrompts* currentPrompts = nullptr;

} // namespace

TPrompts& Prompts()
{
    return currentPrompts ? *currentPrompts : fallbackPrompts;
}

void SetPrompts(TPrompts* prompts)
{
    currentPrompts = prompts;
}

void TScriptedPrompts::ShowMessage(const QString& text)
{
    Messages << text;
}

TPrompts::Answer TScriptedPrompts::Question(const QString& text, Buttons buttons)
{
    QuestionsAsked << text;
    if (!Answers.isEmpty())
        return Answers.takeFirst();
    return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

bool TScriptedPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                  bool)
{
    InputsAsked << (caption.isEmpty() ? prompt : caption + QLatin1String(": ") + prompt);
    if (Inputs.isEmpty())
        return false;
    const std::optional<QString> next = Inputs.takeFirst();
    if (!next)
        return false;
    value = *next;
    return true;
}

QString TScriptedPrompts::OpenFileName(const QString&, const QString&, const QString&)
{
    return FileNames.isEmpty() ? QString() : FileNames.takeFirst();
}

QString TScriptedPrompts::SaveFileName(const QString&, const QString&, const QString&)
{
    return FileNames.isEmpty() ? QString() : FileNames.takeFirst();
}

QString TScriptedPrompts::ExistingDirectory(const QString&, const QString&)
{
    return FileNames.isEmpty() ? QString() : FileNames.takeFirst();
}
