#pragma once

#include "Prompts.h"

// The prompts of the running program: message boxes, input boxes and file
// dialogs on the screen, titled with the program's name.
class TWidgetPrompts : public TPrompts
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
};
