// Keeps C++ exceptions inside the library: the body of every C export that
// calls into the library runs through GuardExport, and anything thrown ends
// the call with the failure result. An export with no result is guarded with
// a body that answers 0. Only the exports that return a constant go without.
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
