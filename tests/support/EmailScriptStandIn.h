#pragma once

#include "PythonStandIn.h"

#include <QList>
#include <QString>

// The registration e-mail script stand-in (tools/email_script_standin.py) run
// for one test program on 127.0.0.1. While it lives, the program's site
// address and the script's access key point at it.
class EmailScriptStandIn
{
public:
    // One request as the stand-in recorded it.
    struct Mail
    {
        QString email;
        QString keyword;
        QString language; // "L0" .. "L3"
        bool sent = false;
        QString code; // the code the mail carried; empty when nothing was sent
    };

    EmailScriptStandIn();
    ~EmailScriptStandIn();
    EmailScriptStandIn(const EmailScriptStandIn&) = delete;
    EmailScriptStandIn& operator=(const EmailScriptStandIn&) = delete;

    // Empty when it runs, else why not.
    const QString& problem() const { return m_service.problem(); }

    // Answers as a script that cannot send mail, until told otherwise.
    void setRefusing(bool refusing);
    // Every request since the start or the last clearMails, oldest first.
    QList<Mail> mails() const;
    void clearMails();

private:
    PythonStandIn m_service;
};
