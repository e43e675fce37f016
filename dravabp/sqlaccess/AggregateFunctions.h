// The aggregate extension SQL functions and the table they are registered from.
#ifndef DRAVABP_SQLACCESS_AGGREGATEFUNCTIONS_H
#define DRAVABP_SQLACCESS_AGGREGATEFUNCTIONS_H

#include <cstddef>
#include <cstdint>

#include "dravabp/sqlaccess/ExtraFunctions.h"

struct sqlite3_context;
struct sqlite3_value;

namespace drav {
namespace sqlaccess {

typedef void (*SqlStepCallback)(sqlite3_context*, int, sqlite3_value**);
typedef void (*SqlFinalCallback)(sqlite3_context*);

// One aggregate registration.
struct AggregateFunctionEntry {
    const char* name;
    int8_t argumentCount;
    uint8_t userDataKind;
    SqlStepCallback step;
    SqlFinalCallback final;
};

extern const AggregateFunctionEntry AggregateFunctionTable[];
extern const size_t AggregateFunctionCount;

}  // namespace sqlaccess
}  // namespace drav

#endif
