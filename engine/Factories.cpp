// The contract's factories make our own engine's components unless a test put in a creator.

#include "contract/CommitGroup.h"
#include "contract/Mon2DFlt_TLB.h"
#include "contract/ReadSnapshots.h"
#include "contract/mon2kdbe_TLB.h"
#include "engine/MoneyFilter.h"
#include "engine/Sqlite.h"
#include "engine/SqliteTable.h"

std::shared_ptr<IBFTable7> CoBFTable::Create() {
    return CreateWith(NewSqliteTable);
}

std::shared_ptr<IMoneyFilter> CoBFFilter::Create() {
    return CreateWith(NewMoneyFilter);
}

void EndReadSnapshots() {
    EndSqliteReadSnapshots();
}

void BeginCommitGroup() {
    BeginSqliteCommitGroup();
}

std::string EndCommitGroup() {
    return EndSqliteCommitGroup();
}
