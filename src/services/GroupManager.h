#pragma once

#include "ObjectList.h"

#include <QString>
#include <QtGlobal>

// One student group of the signed-in account.
class Group
{
public:
    Group(qint64 _ID, const QString& _Name) : id(_ID), name(_Name) {}

    qint64 id;
    QString name;
};

// The account's groups, in ascending ID, read on the data module's
// connection (which opens itself when closed).
class GroupManager
{
public:
    // Empties the list, then reads the account's groups; a database error
    // reaches the caller and leaves the rows read so far.
    void build(qint64 _CID);

    ObjectList<Group> groups;
};

// The program's group list, created by the main window.
extern GroupManager* groupManager;
