/*
 * The three readers share one helper, which picks the store and supplies the default in a single
 * place, so they cannot differ in either.
 */
#include "kit/telemetry/telemetry_preferences.h"

#include "kit/base/preferences.h"

#include <QString>

namespace zelvo::TelemetryPreferences {

namespace {

bool telemetryPreferencesFlag(const Preferences *preferences, const char *key)
{
    // Nothing is kept between calls: each one asks the store again, so callers need no refresh
    // step.
    const Preferences &store = preferences ? *preferences : Preferences::standard();
    return store.boolValue(QString::fromLatin1(key), false);
}

} // namespace

bool shareCrashDiagnostics(const Preferences *preferences)
{
    return telemetryPreferencesFlag(preferences, shareCrashDiagnosticsKey);
}

bool shareUsageStatistics(const Preferences *preferences)
{
    return telemetryPreferencesFlag(preferences, shareUsageStatisticsKey);
}

bool consentPromptSeen(const Preferences *preferences)
{
    return telemetryPreferencesFlag(preferences, consentPromptSeenKey);
}

} // namespace zelvo::TelemetryPreferences
