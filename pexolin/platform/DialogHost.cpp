// Selection of the dialog backend in force.
#include "pexolin/platform/DialogHost.h"

#include <utility>

namespace pexolin {
namespace platform {

namespace {
DialogHostFactory& Factory() {
    static DialogHostFactory factory;
    return factory;
}
}  // namespace

std::unique_ptr<DialogHost> NewDialogHost() {
    DialogHostFactory& factory = Factory();
    if (factory) return factory();
    return NewSystemDialogHost();
}

void SetDialogHostFactory(DialogHostFactory factory) { Factory() = std::move(factory); }

}  // namespace platform
}  // namespace pexolin
