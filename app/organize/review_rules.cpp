#include "app/organize/review_rules.h"

#include <algorithm>

namespace zelvo {

bool ReviewRules::precedes(const QString &a, const QString &b)
{
    // UTF-16 order differs from code point order above the surrogates: compare the code points themselves.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

QStringList ReviewRules::sortedNewFiles(const QSet<QString> &paths)
{
    // Each path's key is worked out once: a review can hold thousands.
    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &path : paths)
        keyed.append({path.normalized(QString::NormalizationForm_C).toUcs4(), path});
    std::sort(keyed.begin(), keyed.end());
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
