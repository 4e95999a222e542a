#include "app/organize/review_rules.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace zelvo {

namespace {

/// Code point order on UTF-16 without decoding: units compare as their code points do, except that the units of a
/// surrogate pair (a code point above U+FFFF) sort below U+E000–U+FFFF; where two strings first differ in such units
/// both are moved so that the pair comes last.
bool reviewCodePointLess(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t left = a[i].unicode();
        char16_t right = b[i].unicode();
        if (left == right)
            continue;
        if (left >= 0xD800 && right >= 0xD800) {
            left = left >= 0xE000 ? char16_t(left - 0x800) : char16_t(left + 0x2000);
            right = right >= 0xE000 ? char16_t(right - 0x800) : char16_t(right + 0x2000);
        }
        return left < right;
    }
    return a.size() < b.size();
}

} // namespace

bool ReviewRules::precedes(const QString &a, const QString &b)
{
    // UTF-16 order differs from code point order above the surrogates: compare by code point.
    return reviewCodePointLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

QStringList ReviewRules::sortedNewFiles(const QSet<QString> &paths)
{
    // Each path's key is worked out once: a review can hold thousands.
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &path : paths)
        keyed.append({path.normalized(QString::NormalizationForm_C), path});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return reviewCodePointLess(a.first, b.first);
        return a.second < b.second;
    });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        sorted.append(entry.second);
    return sorted;
}

QString ReviewRules::directoryOf(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QList<DirectoryGroup> ReviewRules::directoryGroups(const QStringList &sortedPaths)
{
    QList<DirectoryGroup> groups;
    QHash<QString, qsizetype> indexOfDir;
    for (const QString &path : sortedPaths) {
        const QString dir = directoryOf(path);
        const auto found = indexOfDir.constFind(dir);
        if (found != indexOfDir.cend()) {
            groups[*found].files.append(path);
        } else {
            indexOfDir.insert(dir, groups.size());
            groups.append({dir, {path}});
        }
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DirectoryGroup &a, const DirectoryGroup &b) { return precedes(a.dir, b.dir); });
    return groups;
}

QString ReviewRules::displayPath(const QString &path, const QString &home)
{
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

DirectoryLabel ReviewRules::directoryLabel(const QString &dir, const QString &home)
{
    DirectoryLabel label;
    label.displayPath = displayPath(dir, home);
    QString trimmed = label.displayPath;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || trimmed == QLatin1String("/")) {
        label.name = trimmed;
        return label;
    }
    label.name = trimmed.mid(slash + 1);
    label.prefix = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    if (!label.prefix.isEmpty() && label.prefix != QLatin1String("/"))
        label.prefix += QLatin1Char('/');
    return label;
}

QString ReviewRules::mergeAllHelp(const std::optional<QString> &refusal, const std::optional<QString> &groupName,
                                  const InspectorLocalization::Context &context)
{
    if (refusal)
        return *refusal;
    if (groupName)
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "全部加入，按文件夹成组"), context);
    return QString();
}

} // namespace zelvo
