#pragma once

#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace zelvo {

enum class CanonicalLanguage;
struct FileRefRecord;

/// The sample-text dump: started with "--vossel-i18n-smoke", the application prints one JSON object of its
/// interface texts (each made by the lookup and formatting the interface uses, from fixed sample data, in the
/// current language) and exits, touching no window, preference, data folder or database file.
class AppLocalizationSmoke final
{
public:
    AppLocalizationSmoke() = delete;

    static constexpr const char *flag = "--vossel-i18n-smoke";
    /// The text written to standard error, before the error's description, when the dump cannot be encoded.
    static constexpr const char *encodingFailurePrefix = "QXT-222...QXT-225 i18n smoke JSON encoding failed: ";

    struct Snapshot
    {
        /// The first preferred localization of the application's catalogs; "en" when there is none.
        QString language;
        /// Sample key to localized text.
        QMap<QString, QString> values;

        /// {"language": …, "values": {…}}.
        nlohmann::json toJson() const;
        /// Reads both members (others are ignored); throws `std::invalid_argument` when one is missing or not of
        /// its type.
        static Snapshot fromJson(const nlohmann::json &json);
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    /// True when one argument after the program path is exactly the flag (case-sensitive, whole argument).
    static bool isRequested(int argc, const char *const *argv);
    /// Does nothing without the flag. With it, builds the snapshot under a core application of its own, writes it
    /// and ends the process: status 0 after the JSON and a line feed on standard output, status 1 after the
    /// encoding failure on standard error. Never returns then.
    static void exitIfRequested(int &argc, char **argv);

    /// The application's table, the core library's and the second application table, merged in that order.
    static Snapshot snapshot();
    /// The application's own table (121 keys).
    static QMap<QString, QString> applicationTable();
    /// The snapshot's bytes as written: compact JSON, "/" escaped, non-ASCII raw. Throws when it cannot encode.
    static std::string encode(const Snapshot &snapshot);

    /// The language-anchor rule of the session store against a throw-away in-memory database: the anchor stored
    /// after `existing` (when given) and then the interface language were offered. "missing", "en", "zh-Hans", or
    /// "error: " with the failure's text.
    static QString languageAnchorProbe(std::optional<CanonicalLanguage> existing);
    /// A sample file reference of the relation probes.
    static FileRefRecord localizationSmokeRef(const QString &id, const QString &name);
};

} // namespace zelvo
