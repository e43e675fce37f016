// The process-wide processing state and the set-up of its filters for a read.
#include "HolterSource/ProcessState.h"

namespace pexolin {

ProcessState& TheProcessState() {
    static ProcessState state;
    return state;
}

void InitFilters(int rate, int notchType, int baselineType, int lowPassType) {
    ProcessState& state = TheProcessState();
    state.chain.Init(rate, notchType, baselineType, lowPassType);
    state.processDelay = state.chain.ProcessDelay();
    for (FilterSlot& slot : state.filters) {
        slot.baselineType = baselineType;
        slot.lowPassType = lowPassType;
        slot.notchType = notchType;
    }
}

}  // namespace pexolin
