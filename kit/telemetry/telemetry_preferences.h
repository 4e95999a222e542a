#pragma once

namespace zelvo {

class Preferences;

/// The three keys of the user's telemetry choices, Booleans in the preferences. Each reads as false while absent.
namespace TelemetryPreferences {

/// The user agrees to send crash reports.
inline constexpr const char *shareCrashDiagnosticsKey = "telemetry.shareCrashDiagnostics";
/// The user agrees to send usage statistics.
inline constexpr const char *shareUsageStatisticsKey = "telemetry.shareUsageStatistics";
/// The first-run consent prompt has been answered.
inline constexpr const char *consentPromptSeenKey = "telemetry.consentPromptSeen";

/// The stored choices, false when absent. The store is the application's own unless one is given.
bool shareCrashDiagnostics(const Preferences *preferences = nullptr);
bool shareUsageStatistics(const Preferences *preferences = nullptr);
bool consentPromptSeen(const Preferences *preferences = nullptr);

} // namespace TelemetryPreferences

} // namespace zelvo
