#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

struct AppIdentity;

/// The pieces of a crash report envelope: one compact JSON object with sorted keys ("app", "arch", "capturedAt",
/// "os", "payload", "schema", "source") that holds the crash part of a diagnostic payload and nothing else.
namespace CrashReportEnvelope {

inline constexpr const char *schema = "zelvo.crash-report/1";

/// The diagnostic payload reduced to "crashDiagnostics", "timeStampBegin" and "timeStampEnd" (those present), as
/// compact JSON; none unless the bytes are a JSON object whose "crashDiagnostics" is a non-empty array.
std::optional<QByteArray> crashPayload(const QByteArray &payload);

/// The serialised envelope of a reduced payload; none when it cannot be serialised.
std::optional<QByteArray> make(const QByteArray &crashPayload, const AppIdentity &identity,
                               const QDateTime &capturedAt, const QString &arch, const QString &osVersion);

/// Whether the bytes are an envelope this channel may send: a JSON object of the schema above.
bool isEnvelope(const QByteArray &bytes);

/// "2025-01-31T08:15:30Z": UTC, whole seconds.
QString capturedAtText(const QDateTime &capturedAt);
/// The pending file's name: the capture time with "-" for ":", "-", an upper-case UUID, ".json".
QString pendingFileName(const QDateTime &capturedAt, const QString &uuid);

/// The processor architecture the application runs on ("x86_64", "arm64", …).
QString currentArch();
/// The running kernel release's major, minor and patch numbers, "6.1.0" for "6.1.0-28-amd64".
QString currentOsVersion();
/// The three numbers at the start of a release text, missing ones written as 0; "0.0.0" when it has none.
QString osVersionFromRelease(const QString &release);

/// Where reports go: the build constant ZELVO_CRASH_REPORT_URL, or the environment variable of the same name when
/// it is set. Only https, or http to a loopback host, is accepted; an empty URL means reports are not collected.
QUrl resolveEndpoint();
/// Whether `text` is an acceptable address for reports.
bool acceptableEndpoint(const QString &text);

} // namespace CrashReportEnvelope

} // namespace zelvo
