/*
 * Settles the reason a disabled command shows, for a command and its whole submenu tree.
 */
#include "app/shell/app_command_descriptor.h"

namespace zelvo {

AppCommandDescriptor AppCommandDescriptor::supplyingUnavailableReason(const std::optional<QString> &reason) const
{
    AppCommandDescriptor copy = *this;
    copy.supplyUnavailableReason(reason);
    return copy;
}

void AppCommandDescriptor::supplyUnavailableReason(const std::optional<QString> &reason)
{
    if (enabled)
        unavailableReason.reset();
    else if (orderAccess == OrderAccess::CreateOrder && !unavailableReason)
        unavailableReason = reason;
    // Children are visited whatever the parent's own state, so a disabled entry under an enabled
    // submenu still gets its reason.
    for (AppCommandDescriptor &child : children)
        child.supplyUnavailableReason(reason);
}

} // namespace zelvo
