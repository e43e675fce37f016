// Keeps C++ exceptions inside the library: the body of a C export runs
// through GuardExport, and anything thrown ends the call with the failure
// result.
#ifndef DRAVABP_COMMON_EXPORTGUARD_H
#define DRAVABP_COMMON_EXPORTGUARD_H

namespace drav {

template <class Result, class Body>
Result GuardExport(Result failure, Body body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

}  // namespace drav

#endif
