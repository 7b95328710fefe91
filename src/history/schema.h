#pragma once

#include "history/sqlite.h"

namespace zentaro::history {

// Brings the database from the schema version it has up to HistoryStore's, one
// step at a time, inside the caller's write transaction. False when a step
// failed (the connection says why); the transaction then keeps nothing.
bool Migrate(sql::Connection& db, int from);

} // namespace zentaro::history
