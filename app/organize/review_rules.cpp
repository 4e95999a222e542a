#include "app/organize/review_rules.h"

#include "kit/canvas_model/text_order.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace zelvo {

namespace {

/// The composed (NFC) form. Text below U+0300 (where the combining marks begin) is composed as it stands, and is
/// shared rather than copied: most paths are.
bool reviewIsComposed(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() < 0x300; });
}

QString reviewComposed(const QString &text)
{
    return reviewIsComposed(text) ? text : text.normalized(QString::NormalizationForm_C);
}

/// A pending path and its key in the review's order within its folder: the composed form of what follows the
/// folder's slash. The paths of a folder begin alike, and composing never reaches across a slash, so their order is
/// that of these keys. `key` views into `path`, or into `composed` where the name had to be composed.
struct ReviewKeyedPath
{
    QString path;
    QString composed;
    QStringView key;
};

ReviewKeyedPath reviewKeyedPath(const QString &path, qsizetype nameStart)
{
    ReviewKeyedPath keyed{path, {}, {}};
    const QStringView name = QStringView(keyed.path).mid(nameStart);
    if (reviewIsComposed(name)) {
        keyed.key = name;
    } else {
        keyed.composed = name.toString().normalized(QString::NormalizationForm_C);
        keyed.key = keyed.composed;
    }
    return keyed;
}

/// The review's order of the paths of one folder: their keys by code point, a tie (two spellings of one composed
/// name) by the paths' UTF-16 units.
bool reviewPathPrecedes(const ReviewKeyedPath &a, const ReviewKeyedPath &b)
{
    if (const int order = compareCodePoints(a.key, b.key); order != 0)
        return order < 0;
    return a.path < b.path;
}

/// The review's order of any two paths: their composed forms by code point, a tie by their UTF-16 units.
bool reviewWholePathPrecedes(const QString &a, const QString &b)
{
    if (const int order = compareCodePoints(reviewComposed(a), reviewComposed(b)); order != 0)
        return order < 0;
    return a < b;
}

/// Where `ReviewRules::directoryOf` ends in the path, and where the name after it begins: the folders of thousands of
/// paths are looked up without a copy. The folder is "/" for a path at the root (not a view into it) and null for a
/// path without a slash.
struct ReviewFolderSplit
{
    QStringView dir;
    qsizetype nameStart = 0;
};

ReviewFolderSplit reviewFolderSplit(QStringView path)
{
    QStringView trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return {slash == 0 ? QStringView(u"/") : trimmed.left(slash), slash + 1};
}

} // namespace

bool ReviewRules::precedes(const QString &a, const QString &b)
{
    // UTF-16 order differs from code point order above the surrogates: compare by code point.
    return codePointLess(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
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
            return codePointLess(a.first, b.first);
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

QList<DirectoryGroup> ReviewRules::newFileGroups(const QSet<QString> &paths)
{
    // The folders, each with its paths and their keys. The views point into the paths of `paths`, which outlive them.
    struct Folder
    {
        QStringView dir;
        QString key;
        QList<ReviewKeyedPath> files;
    };
    QList<Folder> folders;
    QHash<QStringView, qsizetype> indexOfDir;
    for (const QString &path : paths) {
        const ReviewFolderSplit split = reviewFolderSplit(path);
        auto found = indexOfDir.constFind(split.dir);
        if (found == indexOfDir.cend()) {
            found = indexOfDir.insert(split.dir, folders.size());
            folders.append({split.dir, {}, {}});
        }
        folders[*found].files.append(reviewKeyedPath(path, split.nameStart));
    }

    // Each folder's paths in the review's order; the folders by their paths' keys. Two folders whose paths compose
    // alike keep the order of their first paths, as a stable sort of the sorted paths' folders would (their first
    // paths differ in the folder's part, so the whole paths tell them apart).
    for (Folder &folder : folders) {
        std::sort(folder.files.begin(), folder.files.end(), reviewPathPrecedes);
        folder.key = reviewComposed(folder.dir.toString());
    }
    std::sort(folders.begin(), folders.end(), [](const Folder &a, const Folder &b) {
        if (const int order = compareCodePoints(a.key, b.key); order != 0)
            return order < 0;
        return reviewWholePathPrecedes(a.files.first().path, b.files.first().path);
    });

    QList<DirectoryGroup> groups;
    groups.reserve(folders.size());
    for (const Folder &folder : std::as_const(folders)) {
        DirectoryGroup group{folder.dir.isNull() ? QString() : folder.dir.toString(), {}};
        group.files.reserve(folder.files.size());
        for (const ReviewKeyedPath &file : folder.files)
            group.files.append(file.path);
        groups.append(std::move(group));
    }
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
