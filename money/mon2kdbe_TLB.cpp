/*
 * Binds table creation to the SQLite engine by handing NewSqliteTable to CreateWith.
 */
#include "money/mon2kdbe_TLB.h"

#include "engine/SqliteTable.h"

std::shared_ptr<IBFTable7> CoBFTable::Create() {
    return CreateWith(NewSqliteTable);
}
