// Opening of a database connection with the library's SQL functions.
#include <sqlite3.h>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/ExtraFunctions.h"
#include "dravabp/sqlaccess/SqlHardening.h"

int OpenSqlConnection(const char* utf8Path, sqlite3** connection) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open(utf8Path ? utf8Path : "", &db);
    if (rc == SQLITE_OK) {
        sqlaccess::HardenSqlConnection(db);
        RegisterExtraFunctions(db);
    }
    *connection = db;
    return rc;
}
