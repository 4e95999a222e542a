/*
 * Cuts a diagnostic payload down to its crash part, wraps that in the envelope JSON, names the
 * pending file and decides which address reports may go to. Incoming JSON passes through one
 * parser that limits nesting and reports malformed text as no value. The bytes crashPayload()
 * returns are the ones make() expects, and isEnvelope() recognises what make() wrote by its schema
 * and payload. The functions keep no state between calls apart from constant compiled patterns.
 */
#include "kit/crash_reports/crash_report_envelope.h"

#include "kit/base/json_nesting.h"
#include "kit/base/log.h"
#include "kit/crash_reports/app_identity.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#ifndef ZELVO_CRASH_REPORT_URL
#define ZELVO_CRASH_REPORT_URL ""
#endif

namespace zelvo::CrashReportEnvelope {

namespace {

std::optional<nlohmann::json> crashEnvelopeParse(const QByteArray &bytes)
{
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Nesting is checked before parsing, because dump() later recurses once per level and very
    // deep input could exhaust the stack.
    if (!jsonNestingWithin(text))
        return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

bool crashEnvelopeLoopbackHost(const QString &host)
{
    QString lower = host.toLower();
    // A fully qualified name may end in a dot, so "localhost." counts as "localhost".
    if (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    // QUrl::host() gives an IPv6 address without brackets, hence the bare "::1".
    if (lower == QLatin1String("localhost") || lower == QLatin1String("::1"))
        return true;
    static const QRegularExpression ipv4(QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = ipv4.match(lower);
    if (!match.hasMatch())
        return false;
    for (int group = 1; group <= 3; ++group) {
        if (match.captured(group).toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> crashPayload(const QByteArray &payload)
{
    const std::optional<nlohmann::json> parsed = crashEnvelopeParse(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto diagnostics = parsed->find("crashDiagnostics");
    if (diagnostics == parsed->end() || !diagnostics->is_array() || diagnostics->empty())
        return std::nullopt;
    nlohmann::json reduced = nlohmann::json::object();
    // An allow list: a member not named here is dropped, and a named one that is absent is left
    // out rather than written as null.
    for (const char *key : {"crashDiagnostics", "timeStampBegin", "timeStampEnd"}) {
        if (const auto found = parsed->find(key); found != parsed->end())
            reduced[key] = *found;
    }
    return QByteArray::fromStdString(reduced.dump());
}

// Embeds the given object whole and does not reduce it again, so callers must pass the result of
// crashPayload(); anything else in the object would end up in the envelope.
std::optional<QByteArray> make(const QByteArray &crashPayload, const AppIdentity &identity,
                               const QDateTime &capturedAt, const QString &arch, const QString &osVersion)
{
    const std::optional<nlohmann::json> payload = crashEnvelopeParse(crashPayload);
    if (!payload || !payload->is_object())
        return std::nullopt;
    // `json` keeps its members sorted, so every object, the payload's included, is written in key order.
    nlohmann::json envelope = {
        {"app",
         {{"build", identity.build.toStdString()},
          {"bundleId", identity.bundleId.toStdString()},
          {"version", identity.version.toStdString()}}},
        {"arch", arch.toStdString()},
        {"capturedAt", capturedAtText(capturedAt).toStdString()},
        {"os", {{"version", osVersion.toStdString()}}},
        {"payload", *payload},
        {"schema", schema},
        {"source", "metrickit"},
    };
    try {
        return QByteArray::fromStdString(envelope.dump());
    } catch (const nlohmann::json::exception &error) {
        // Text that is not UTF-8 cannot be written.
        qCInfo(lcCrashReport) << "crash report envelope not serialised:" << error.what();
        return std::nullopt;
    }
}

bool isEnvelope(const QByteArray &bytes)
{
    const std::optional<nlohmann::json> parsed = crashEnvelopeParse(bytes);
    if (!parsed || !parsed->is_object())
        return false;
    const auto found = parsed->find("schema");
    // The type is tested before get(), which throws when the member is not a string. The schema
    // must match exactly, so "zelvo.crash-report/2" would be refused.
    return found != parsed->end() && found->is_string() && found->get<std::string>() == schema
        && parsed->contains("payload") && parsed->at("payload").is_object();
}

QString capturedAtText(const QDateTime &capturedAt)
{
    // The quoted Z is plain text, so the conversion to UTC has to come first: 09:15:30 at UTC+1 is
    // written as 08:15:30Z.
    return capturedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString pendingFileName(const QDateTime &capturedAt, const QString &uuid)
{
    // The fixed-width time comes first, so names sort by capture time, and the UUID separates
    // captures of the same second. It is appended as given; its case is not changed here.
    return capturedAtText(capturedAt).replace(QLatin1Char(':'), QLatin1Char('-')) + QLatin1Char('-') + uuid
        + QStringLiteral(".json");
}

QString currentArch()
{
    return QSysInfo::currentCpuArchitecture();
}

QString currentOsVersion()
{
    return osVersionFromRelease(QSysInfo::kernelVersion());
}

QString osVersionFromRelease(const QString &release)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    QStringList parts;
    for (int group = 1; group <= 3; ++group) {
        const QString captured = match.hasMatch() ? match.captured(group) : QString();
        // Going through a number drops leading zeros, and one too large for 64 bits becomes 0.
        // "6.1" has no third group and gives "6.1.0".
        parts << (captured.isEmpty() ? QStringLiteral("0") : QString::number(captured.toULongLong()));
    }
    return parts.join(QLatin1Char('.'));
}

bool acceptableEndpoint(const QString &text)
{
    // Strict mode rejects malformed text instead of repairing it. An address carrying a user name
    // or password is refused as well.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && crashEnvelopeLoopbackHost(url.host()));
}

QUrl resolveEndpoint()
{
    // The environment variable wins as soon as it is set, even to blank text, which switches
    // reporting off whatever the build constant holds.
    const QString text = (qEnvironmentVariableIsSet("ZELVO_CRASH_REPORT_URL")
                              ? qEnvironmentVariable("ZELVO_CRASH_REPORT_URL")
                              : QString::fromUtf8(ZELVO_CRASH_REPORT_URL))
                             .trimmed();
    if (text.isEmpty())
        return {};
    // A refused environment value does not fall back to the build constant; the result is an empty
    // URL.
    if (!acceptableEndpoint(text)) {
        qCWarning(lcCrashReport) << "crash report address refused (needs https, or http to loopback):" << text;
        return {};
    }
    return QUrl(text, QUrl::StrictMode);
}

} // namespace zelvo::CrashReportEnvelope
