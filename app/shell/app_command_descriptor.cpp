#include "app/shell/app_command_descriptor.h"

namespace zelvo {

AppCommandDescriptor AppCommandDescriptor::supplyingUnavailableReason(const std::optional<QString> &reason) const
{
    AppCommandDescriptor copy = *this;
    if (copy.enabled)
        copy.unavailableReason.reset();
    else if (copy.orderAccess == OrderAccess::CreateOrder && !copy.unavailableReason)
        copy.unavailableReason = reason;
    for (AppCommandDescriptor &child : copy.children)
        child = child.supplyingUnavailableReason(reason);
    return copy;
}

} // namespace zelvo
