// Registration of the library's extension SQL functions on a connection.
#ifndef DRAVABP_SQLACCESS_EXTRAFUNCTIONS_H
#define DRAVABP_SQLACCESS_EXTRAFUNCTIONS_H

struct sqlite3;

// Registers every scalar and aggregate function of the library on db;
// returns SQLITE_OK or the first registration's error code.
int RegisterExtraFunctions(sqlite3* db);

#endif
