// Pins the TZ variable for one test and restores it afterwards.
#ifndef TESTS_SUPPORT_TZGUARD_H
#define TESTS_SUPPORT_TZGUARD_H

#include <time.h>

#include "support/EnvGuard.h"

class TzGuard : public EnvGuard {
public:
    explicit TzGuard(const char* zone) : EnvGuard("TZ", zone, tzset) {}
};

#endif
