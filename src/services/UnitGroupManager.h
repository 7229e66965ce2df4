#pragma once

#include "ObjectList.h"

#include <QString>
#include <QtGlobal>

// One student group of the signed-in account.
class TGroup
{
public:
    TGroup(qint64 _ID, const QString& _Name) : ID(_ID), Name(_Name) {}

    qint64 ID;
    QString Name;
};

// The account's groups, in ascending ID, read on the data module's
// connection (which opens itself when closed).
class TGroupManager
{
public:
    // Empties the list, then reads the account's groups; a database error
    // reaches the caller and leaves the rows read so far.
    void Build(qint64 _CID);

    TObjectList<TGroup> Groups;
};

// The program's group list, created by the main window.
extern TGroupManager* GroupManager;
