#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>
#include <vector>

class QRegularExpression;

namespace zelvo {

/// Reduces a file's base name to its stem by stripping copy, version, edition, status-word, date and trailing-number
/// markers, and holds the package-folder and serial-name tests that every relation detector shares. Stateless; the
/// expressions are compiled once per process and safe to use from any thread.
class VersionMarkerNormalizer final
{
public:
    VersionMarkerNormalizer() = delete;

    enum class Marker {
        ParenCopy,
        CopyMark,
        CopyOfPrefix,
        Fuben,
        VNumber,
        ChineseEdition,
        StatusWord,
        DateStamp,
        BareTrailingNumber,
    };
    /// The names shown in explanations and evidence ("括号序号副本", "v 版本号", "日期戳", …).
    static QString markerRawValue(Marker marker);
    static std::optional<Marker> markerFromRawValue(QStringView text);
    static const QList<Marker> &allMarkers();

    /// Ordered: weak before strong.
    enum class Strength { Weak, Strong };

    /// A date read from the end of a name: a day, or a whole month when `day` is absent.
    struct CalendarStamp
    {
        int year = 0;
        int month = 0;
        std::optional<int> day;

        friend bool operator==(const CalendarStamp &, const CalendarStamp &) = default;
        /// By year, month, then day with an absent day as 0: a month sorts before every day of it.
        friend std::strong_ordering operator<=>(const CalendarStamp &a, const CalendarStamp &b)
        {
            if (auto order = a.year <=> b.year; order != 0)
                return order;
            if (auto order = a.month <=> b.month; order != 0)
                return order;
            return a.day.value_or(0) <=> b.day.value_or(0);
        }
    };

    struct StripResult
    {
        /// The lower-cased name after all stripping, trimmed of separators and brackets.
        QString stem;
        /// One entry per successful strip, in the order of stripping.
        std::vector<Marker> markers;
        /// Absent when nothing was stripped; strong as soon as a strong rule stripped.
        std::optional<Strength> strength;
        /// The first date read while a date marker was stripped.
        std::optional<CalendarStamp> calendarStamp;

        friend bool operator==(const StripResult &, const StripResult &) = default;
    };

    /// Strips the markers of a base name (a file name without its extension). Never fails.
    static StripResult normalize(const QString &baseName);
    /// The same, remembering nothing and trying every rule's expression even where a quick look at the text shows
    /// that none can match (`normalize` skips them there, with the same result).
    static StripResult normalizeByEveryRule(const QString &baseName);
    /// The date written at the end of `text`, if one can be read.
    static std::optional<CalendarStamp> calendarStamp(const QString &text);
    /// Whether a (lower-cased) stem is the serial name of a camera, screenshot tool, messenger or recorder.
    static bool isSerialFamily(const QString &stem);
    /// Whether any folder on the path is a package folder (".app", ".photoslibrary", …), letter case ignored.
    static bool isInsideBundle(const QString &directory);
    /// The two above remember their answers for the process (bounded); this forgets them (benchmarks start cold).
    static void forgetRememberedAnswers();

    /// A version number such as "v2", "ver 3", "version_10"; capture 1 is the number.
    static const QRegularExpression &versionNumberRegex();
    /// A number in brackets at the end, such as "(2)" or "（copy 3）"; capture 1 is the number.
    static const QRegularExpression &parenNumberRegex();

    static const QStringList &bundleSuffixes();
    static const QStringList &serialPrefixes();

private:
    /// `normalize` and `isInsideBundle` without their per-thread memory of earlier answers.
    static StripResult normalizeOnce(const QString &baseName);
    static StripResult normalizeOnce(const QString &baseName, bool useShortcut);
    static bool isInsideBundleOnce(const QString &directory);
};

/// "2024-03-05" for a day stamp, "2024-03" for a month stamp.
QString calendarStampText(const VersionMarkerNormalizer::CalendarStamp &stamp);

} // namespace zelvo
