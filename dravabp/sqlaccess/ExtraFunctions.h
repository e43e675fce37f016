// Registration of the library's extension SQL functions on a connection.
#ifndef DRAVABP_SQLACCESS_EXTRAFUNCTIONS_H
#define DRAVABP_SQLACCESS_EXTRAFUNCTIONS_H

#include <cstdint>

struct sqlite3;

namespace drav {
namespace sqlaccess {

// What a registration row passes to its functions as user data.
enum SqlUserDataKind : uint8_t {
    kUserDataNone = 0,
    kUserDataConnection = 1,  // the connection itself
    kUserDataAllOnes = 2,     // the all-ones pointer value
};

// Registers every scalar and aggregate function of the library on db, in
// table order, and returns 0. A row whose registration fails is left out;
// the rows after it are still registered.
int RegisterExtraFunctions(sqlite3* db);

}  // namespace sqlaccess
}  // namespace drav

#endif
