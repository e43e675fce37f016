// Puts an ANSI code page (DRAVABP_CODEPAGE) in force for one scope.
#ifndef TESTS_SUPPORT_CODEPAGEGUARD_H
#define TESTS_SUPPORT_CODEPAGEGUARD_H

#include <stdlib.h>

#include <string>

class CodePageGuard {
public:
    explicit CodePageGuard(const char* name) {
        const char* old = getenv("DRAVABP_CODEPAGE");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("DRAVABP_CODEPAGE", name, 1);
    }
    ~CodePageGuard() {
        if (m_had) setenv("DRAVABP_CODEPAGE", m_old.c_str(), 1); else unsetenv("DRAVABP_CODEPAGE");
    }

private:
    bool m_had = false;
    std::string m_old;
};

#endif
