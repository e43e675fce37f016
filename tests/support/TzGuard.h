// Pins the TZ variable for one test and restores it afterwards.
#ifndef TESTS_SUPPORT_TZGUARD_H
#define TESTS_SUPPORT_TZGUARD_H

#include <stdlib.h>
#include <time.h>

#include <string>

class TzGuard {
public:
    explicit TzGuard(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TzGuard() {
        if (m_had) setenv("TZ", m_old.c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

#endif
