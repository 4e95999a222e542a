/*
 * Hashes a resolved application over the four fields its equality compares, so equal applications
 * hash alike.
 */
#include "kit/dock/app_dock_items.h"

#include <QHashFunctions>

namespace zelvo {

size_t qHash(const AppDockResolvedApplication &application, size_t seed)
{
    return qHashMulti(seed, application.bundleIdentifier, application.displayName, application.applicationURL,
                      application.iconName);
}

} // namespace zelvo
