/*
 * Prints the localized sample texts as compact JSON and ends the process when the flag is on the
 * command line; without it, start-up simply goes on. exitIfRequested() finds the flag, creates a
 * core application, has snapshot() merge the three tables, encodes the result and only then
 * writes. Because the bytes are complete before the first write, a failed build or encoding leaves
 * standard output empty. fromJson() reads back what toJson() produces and throws on a missing or
 * mistyped member instead of filling in a default.
 */
#include "app/shell/app_localization_smoke.h"

#include "app/shell/app_localization_probe.h"
#include "app/shell/app_localization_text.h"
#include "kit/command_bar/kit_localization_probe.h"
#include "kit/database/stored_json.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <unistd.h>

namespace zelvo {

namespace {

/// Writes all of `bytes` to the descriptor, as far as it takes them; a closed pipe or a full disk ends the writing
/// without changing the exit status.
void smokeWriteAll(int descriptor, const char *bytes, std::size_t size)
{
    // One write may take only part of the bytes: with 10 to send and 4 taken, the next pass offers
    // the remaining 6 from offset 4.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        // An interruption before any byte was taken is no failure, so the same range is offered
        // again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= std::size_t(written);
    }
}

} // namespace

nlohmann::json AppLocalizationSmoke::Snapshot::toJson() const
{
    nlohmann::json texts = nlohmann::json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts[it.key().toStdString()] = it.value().toStdString();
    // Both inner lists are pairs that start with a string, which is why nlohmann::json builds an
    // object here and not an array.
    return {{"language", language.toStdString()}, {"values", std::move(texts)}};
}

AppLocalizationSmoke::Snapshot AppLocalizationSmoke::Snapshot::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("the snapshot is not a JSON object");
    const auto language = json.find("language");
    if (language == json.end() || !language->is_string())
        throw std::invalid_argument("the snapshot has no string \"language\"");
    const auto values = json.find("values");
    if (values == json.end() || !values->is_object())
        throw std::invalid_argument("the snapshot has no object \"values\"");
    Snapshot snapshot;
    snapshot.language = QString::fromStdString(language->get<std::string>());
    for (const auto &[key, value] : values->items()) {
        if (!value.is_string())
            throw std::invalid_argument("the snapshot's value of \"" + key + "\" is not a string");
        snapshot.values.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return snapshot;
}

bool AppLocalizationSmoke::isRequested(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], flag) == 0)
            return true;
    }
    return false;
}

AppLocalizationSmoke::Snapshot AppLocalizationSmoke::snapshot()
{
    Snapshot snapshot;
    snapshot.values = applicationTable();
    // Inserting a map replaces the value of a key that is already present, so a later table wins
    // over an earlier one.
    snapshot.values.insert(KitLocalizationProbe::snapshot());
    snapshot.values.insert(AppLocalizationProbe::snapshot());
    const QStringList preferred = AppLocalizationText::preferredLocalizations();
    snapshot.language = preferred.isEmpty() ? QStringLiteral("en") : preferred.constFirst();
    return snapshot;
}

std::string AppLocalizationSmoke::encode(const Snapshot &snapshot)
{
    return dumpStoredJsonUtf8(snapshot.toJson());
}

void AppLocalizationSmoke::exitIfRequested(int &argc, char **argv)
{
    if (!isRequested(argc, argv))
        return;
    // A reader that goes away early leaves the status to the encoding, not to a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The texts need the catalogs and the locale only: no display, no event loop. The object stays until the
    // process ends.
    static QCoreApplication *const application = new QCoreApplication(argc, argv);
    Q_UNUSED(application);
    std::string encoded;
    // The snapshot is built inside the try as well, so an exception from a lookup or a probe ends
    // with the same prefix and status 1 as an encoding error.
    try {
        encoded = encode(snapshot());
    } catch (const std::exception &error) {
        const std::string message = std::string(encodingFailurePrefix) + error.what() + "\n";
        smokeWriteAll(STDERR_FILENO, message.data(), message.size());
        std::exit(1);
    } catch (...) {
        const std::string message = std::string(encodingFailurePrefix) + "unknown error\n";
        smokeWriteAll(STDERR_FILENO, message.data(), message.size());
        std::exit(1);
    }
    smokeWriteAll(STDOUT_FILENO, encoded.data(), encoded.size());
    smokeWriteAll(STDOUT_FILENO, "\n", 1);
    std::exit(0);
}

} // namespace zelvo
