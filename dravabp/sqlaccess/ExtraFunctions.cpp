// Registration of the extension SQL functions (none yet).
#include "dravabp/sqlaccess/ExtraFunctions.h"

#include <sqlite3.h>

int RegisterExtraFunctions(sqlite3*) { return SQLITE_OK; }
