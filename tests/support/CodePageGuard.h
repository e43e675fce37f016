// Puts an ANSI code page in force for one scope through the platform
// layer's hook, and the one before back afterwards.
#ifndef TESTS_SUPPORT_CODEPAGEGUARD_H
#define TESTS_SUPPORT_CODEPAGEGUARD_H

#include <string>

#include "dravabp/platform/CodePage.h"

class CodePageGuard {
public:
    explicit CodePageGuard(const char* name) : m_before(drav::platform::SetAnsiCodePage(name ? name : "")) {}
    ~CodePageGuard() { drav::platform::SetAnsiCodePage(m_before); }
    CodePageGuard(const CodePageGuard&) = delete;
    CodePageGuard& operator=(const CodePageGuard&) = delete;

private:
    std::string m_before;
};

#endif
