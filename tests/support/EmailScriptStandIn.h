#pragma once

#include "PythonStandIn.h"

#include <QList>
#include <QString>

// The registration e-mail script stand-in (tools/email_script_standin.py) run
// for one test program on 127.0.0.1. While it lives, the program's site
// address and the script's access key point at it.
class TEmailScriptStandIn
{
public:
    // One request as the stand-in recorded it.
    struct TMail
    {
        QString Email;
        QString Keyword;
        QString Language; // "L0" .. "L3"
        bool Sent = false;
        QString Code; // the code the mail carried; empty when nothing was sent
    };

    TEmailScriptStandIn();
    ~TEmailScriptStandIn();
    TEmailScriptStandIn(const TEmailScriptStandIn&) = delete;
    TEmailScriptStandIn& operator=(const TEmailScriptStandIn&) = delete;

    // Empty when it runs, else why not.
    const QString& Problem() const { return fService.Problem(); }

    // Answers as a script that cannot send mail, until told otherwise.
    void SetRefusing(bool refusing);
    // Every request since the start or the last ClearMails, oldest first.
    QList<TMail> Mails() const;
    void ClearMails();

private:
    TPythonStandIn fService;
};
