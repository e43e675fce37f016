// Sets or clears an environment variable for one scope and puts the old
// value back afterwards.
#ifndef TESTS_SUPPORT_ENVGUARD_H
#define TESTS_SUPPORT_ENVGUARD_H

#include <stdlib.h>

#include <string>

class EnvGuard {
public:
    // value null clears the variable; changed (when given) runs after the
    // variable is set and again after it is restored.
    EnvGuard(const char* name, const char* value, void (*changed)() = nullptr)
        : m_name(name), m_changed(changed) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
        if (m_changed) m_changed();
    }
    ~EnvGuard() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
        if (m_changed) m_changed();
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string m_name;
    void (*m_changed)();
    bool m_had = false;
    std::string m_old;
};

#endif
