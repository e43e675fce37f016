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
        Set(name, value);
        if (m_changed) m_changed();
    }
    ~EnvGuard() {
        Set(m_name.c_str(), m_had ? m_old.c_str() : nullptr);
        if (m_changed) m_changed();
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    static void Set(const char* name, const char* value) {
#ifdef _WIN32
        // The C runtime's copy of the environment, which getenv and _tzset
        // read; an empty value removes the variable.
        _putenv_s(name, value ? value : "");
#else
        if (value) setenv(name, value, 1); else unsetenv(name);
#endif
    }

    std::string m_name;
    void (*m_changed)();
    bool m_had = false;
    std::string m_old;
};

#endif
