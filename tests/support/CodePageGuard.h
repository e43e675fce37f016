// Puts an ANSI code page (DRAVABP_CODEPAGE) in force for one scope.
#ifndef TESTS_SUPPORT_CODEPAGEGUARD_H
#define TESTS_SUPPORT_CODEPAGEGUARD_H

#include "support/EnvGuard.h"

class CodePageGuard : public EnvGuard {
public:
    explicit CodePageGuard(const char* name) : EnvGuard("DRAVABP_CODEPAGE", name) {}
};

#endif
