/*
 * Turns the TQ_Groups rows of one CID into TGroup objects owned by the list, column 0 giving the
 * ID and column 1 the name.
 */
#include "UnitGroupManager.h"

#include "UnitDataModule.h"

TGroupManager* GroupManager = nullptr;

void TGroupManager::Build(qint64 _CID)
{
    Groups.Clear();
    QSqlQuery query = DataModuleMain->OpenQuery(
        QStringLiteral(
            "select ID, `Group`\r\nfrom TQ_Groups eg\r\nwhere CID = :CID\r\norder by ID;"),
        {{":CID", _CID}});
    while (query.next())
        Groups.Add(
            std::make_unique<TGroup>(query.value(0).toLongLong(), query.value(1).toString()));
}
