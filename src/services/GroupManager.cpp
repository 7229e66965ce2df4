/*
 * Fills the account's group list from the database, making one Group of each row after the old
 * entries have been dropped.
 */
#include "GroupManager.h"

#include "DataModule.h"

GroupManager* groupManager = nullptr;

void GroupManager::build(qint64 _CID)
{
    groups.clear();
    QSqlQuery query = dataModule->openQuery(
        QStringLiteral(
            "select ID, `Group`\r\nfrom TQ_Groups eg\r\nwhere CID = :CID\r\norder by ID;"),
        {{":CID", _CID}});
    while (query.next())
        groups.add(std::make_unique<Group>(query.value(0).toLongLong(), query.value(1).toString()));
}
