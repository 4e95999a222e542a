/*
 * Converts a pinned application to JSON and back and hashes it, with the same three text fields
 * taking part in each.
 */
#include "kit/database/app_dock_pinned_application.h"

#include "kit/database/json_members.h"

#include <QHashFunctions>

namespace zelvo {

using namespace json_members;

nlohmann::json AppDockPinnedApplication::toJson() const
{
    return nlohmann::json{{"bundleIdentifier", utf8(bundleIdentifier)},
                          {"displayName", utf8(displayName)},
                          {"lastKnownPath", utf8(lastKnownPath)}};
}

// Reads the keys toJson() writes; a key renamed on one side only makes stored entries unreadable.
AppDockPinnedApplication AppDockPinnedApplication::fromJson(const nlohmann::json &json)
{
    requireObject(json, "pinned application");
    AppDockPinnedApplication application;
    application.bundleIdentifier = requiredText(json, "bundleIdentifier");
    application.displayName = requiredText(json, "displayName");
    application.lastKnownPath = requiredText(json, "lastKnownPath");
    return application;
}

size_t qHash(const AppDockPinnedApplication &application, size_t seed)
{
    // Equal values must hash equally, so a field that equality ignores must not be mixed in.
    return qHashMulti(seed, application.bundleIdentifier, application.displayName, application.lastKnownPath);
}

} // namespace zelvo
