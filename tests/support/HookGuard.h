// Puts one of a library's test hooks (a factory, a filter, a clock, a
// setting) in force for one scope and puts it back when the scope ends,
// also when a failed assertion leaves the test early:
//   HookGuard filter(pexolin::SetThreadStartFilter, [](const char*) { return false; });
// Back means empty (the library's own behaviour), or the value given as
// the third argument.
#ifndef TESTS_SUPPORT_HOOKGUARD_H
#define TESTS_SUPPORT_HOOKGUARD_H

#include <utility>

template <typename Hook>
class HookGuard {
public:
    using Setter = void (*)(Hook);
    HookGuard(Setter set, Hook hook, Hook restore = Hook()) : m_set(set), m_restore(std::move(restore)) {
        m_set(std::move(hook));
    }
    ~HookGuard() { m_set(std::move(m_restore)); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    Setter m_set;
    Hook m_restore;
};

template <typename Hook, typename... Given>
HookGuard(void (*)(Hook), Given&&...) -> HookGuard<Hook>;

#endif
