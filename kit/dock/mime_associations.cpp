/*
 * Works out which applications open a MIME type, from the desktop entries and association lists on
 * disk. `load` does all the reading: applications go into a table by id with a separate list of
 * their order, and each association file found is added to `m_lists`, most important first. The
 * lookups use only this memory, so changes on disk show after another `load`. `applicationsFor`
 * starts with the answer of `defaultApplicationFor`, and `applicationsForAll` narrows its results
 * over several types. Ids without a loaded application are skipped.
 */
#include "kit/dock/mime_associations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace zelvo {

namespace {

/// One key-file: group name to its keys. Localized keys ("Name[de]") are kept under their full key.
using KeyFile = QHash<QString, QHash<QString, QString>>;

// A file that cannot be opened gives no groups, just like an empty one. Values keep their escapes,
// because the caller has to choose between `unescape` and `splitList`.
KeyFile readKeyFile(const QString &path)
{
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString group;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Stays current until the next header. A group that appears twice is merged under one
            // name.
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines before the first group, lines without "=" and lines with nothing before it.
        // The first "=" divides, so `Exec=env A=b` has the value `env A=b`.
        if (group.isEmpty() || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key in a group counts.
        QHash<QString, QString> &keys = groups[group];
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// The fallback applies when the variable is unset, empty or holds only relative paths.
// `rel:/opt/share` gives just `/opt/share`.
QStringList splitPathList(const QString &value, const QStringList &fallback)
{
    QStringList paths;
    for (const QString &path : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(path)) // relative entries are invalid and ignored
            paths.append(path);
    }
    return paths.isEmpty() ? fallback : paths;
}

// An unset variable reads as an empty string, which is not absolute and so gives the fallback too.
QString absoluteOr(const QString &value, const QString &fallback)
{
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// A value already present keeps its earlier place, which is what lets the more important source
// decide the order.
void appendOnce(QStringList &list, const QString &value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

MimeAssociations::Paths MimeAssociations::Paths::fromEnvironment()
{
    const QString home = QDir::homePath();
    Paths paths;
    paths.configHome = absoluteOr(qEnvironmentVariable("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    paths.configDirs = splitPathList(qEnvironmentVariable("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    paths.dataHome = absoluteOr(qEnvironmentVariable("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    paths.dataDirs = splitPathList(qEnvironmentVariable("XDG_DATA_DIRS"),
                                   {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // Lower case because the names become the start of file names: `ubuntu:GNOME` leads to
    // `ubuntu-mimeapps.list` and then `gnome-mimeapps.list`.
    for (const QString &desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        paths.currentDesktops.append(desktop.toLower());
    return paths;
}

QString MimeAssociations::unescape(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        // Takes both characters of the escape at once, so in `\\s` the second backslash is not
        // read again as the start of `\s`; the result is `\s`, not a space.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result.append(QLatin1Char(' ')); break;
        case 'n': result.append(QLatin1Char('\n')); break;
        case 't': result.append(QLatin1Char('\t')); break;
        case 'r': result.append(QLatin1Char('\r')); break;
        case '\\': result.append(QLatin1Char('\\')); break;
        default:
            // An unknown escape (such as "\;" inside a list) stays for the list splitter.
            result.append(c);
            result.append(next);
        }
    }
    return result;
}

// Separators are found before other escapes are resolved: `a\;b;c` gives "a;b" and "c".
QStringList MimeAssociations::splitList(const QString &value)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char(';')) {
            current.append(QLatin1Char(';'));
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            // Other escapes are copied as a pair for `unescape`. In `a\\;b` the second backslash
            // thus does not protect the semicolon, and the list splits there.
            current.append(c);
            current.append(value.at(++i));
        } else if (c == QLatin1Char(';')) {
            items.append(unescape(current).trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last item needs no closing semicolon. `a;b` and `a;b;` give the same two items, since
    // empty ones are removed next.
    items.append(unescape(current).trimmed());
    items.removeIf([](const QString &item) { return item.isEmpty(); });
    return items;
}

MimeAssociations MimeAssociations::load(const Paths &paths)
{
    MimeAssociations result;

    // Desktop entries: the first folder that has an id owns it, whether the entry there is usable or hidden.
    QSet<QString> seen;
    // The user's own folder comes first, so an entry there takes the place of a system one with
    // the same id.
    QStringList dataFolders{paths.dataHome};
    dataFolders.append(paths.dataDirs);
    for (const QString &folder : std::as_const(dataFolders)) {
        const QString root = QDir(folder).filePath(QStringLiteral("applications"));
        QStringList files;
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        // Folder iteration has no fixed order. Sorting makes `m_order` repeatable and also settles
        // two files that share an id: `a-b.desktop` sorts before `a/b.desktop`, as "-" is below
        // "/", and wins.
        std::sort(files.begin(), files.end());
        for (const QString &filePath : std::as_const(files)) {
            // The id is the path below the folder with dashes for slashes: `kde/foo.desktop`
            // becomes `kde-foo.desktop`.
            const QString id = QDir(root).relativeFilePath(filePath).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // Must come before the checks below: an entry with `Hidden=true` in the user's folder
            // then also keeps the system's entry of that id out.
            seen.insert(id);
            const QHash<QString, QString> entry = readKeyFile(filePath).value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")
                || entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            Application application;
            application.id = id;
            application.name = unescape(entry.value(QStringLiteral("Name")));
            // Stored with its escapes in place, unlike the name and the icon.
            application.exec = entry.value(QStringLiteral("Exec"));
            application.filePath = filePath;
            application.mimeTypes = splitList(entry.value(QStringLiteral("MimeType")));
            application.noDisplay = entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true");
            application.terminal = entry.value(QStringLiteral("Terminal")) == QLatin1String("true");
            application.icon = unescape(entry.value(QStringLiteral("Icon")));
            result.m_applications.insert(id, application);
            // The table is a hash and has no order of its own; `applicationsFor` needs this list
            // to give entries in folder order.
            result.m_order.append(id);
        }
    }

    // The association lists, most important first: per folder the desktop-specific file before the general one.
    QStringList listFolders{paths.configHome};
    // Configuration folders come before data folders, and within each kind the user's before the
    // system's.
    listFolders.append(paths.configDirs);
    listFolders.append(QDir(paths.dataHome).filePath(QStringLiteral("applications")));
    for (const QString &dir : paths.dataDirs)
        listFolders.append(QDir(dir).filePath(QStringLiteral("applications")));
    for (const QString &folder : std::as_const(listFolders)) {
        QStringList names;
        for (const QString &desktop : paths.currentDesktops)
            names.append(desktop + QStringLiteral("-mimeapps.list"));
        names.append(QStringLiteral("mimeapps.list"));
        for (const QString &name : std::as_const(names)) {
            const QString path = QDir(folder).filePath(name);
            if (!QFile::exists(path))
                continue;
            const KeyFile keys = readKeyFile(path);
            ListFile list;
            // A group the file does not have gives an empty map, so a list with only some of the
            // three groups is fine.
            const auto read = [&keys](const char *group) {
                QHash<QString, QStringList> map;
                const QHash<QString, QString> entries = keys.value(QString::fromLatin1(group));
                for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                    map.insert(it.key(), splitList(it.value()));
                return map;
            };
            list.defaults = read("Default Applications");
            list.added = read("Added Associations");
            list.removed = read("Removed Associations");
            result.m_lists.append(list);
        }
    }
    return result;
}

std::optional<MimeAssociations::Application> MimeAssociations::application(const QString &id) const
{
    const auto found = m_applications.constFind(id);
    if (found == m_applications.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> MimeAssociations::defaultApplicationFor(const QString &mimeType) const
{
    // The first loaded id wins. If the most important file names only applications that are not
    // loaded, the search goes on in the next file; removals play no part here.
    for (const ListFile &list : m_lists) {
        for (const QString &id : list.defaults.value(mimeType)) {
            if (m_applications.contains(id))
                return id;
        }
    }
    return std::nullopt;
}

QStringList MimeAssociations::applicationsFor(const QString &mimeType) const
{
    QStringList result;
    QSet<QString> removed;
    // The default leads the result. Later appends of the same id change nothing, because
    // `appendOnce` keeps the first place.
    if (const std::optional<QString> preferred = defaultApplicationFor(mimeType))
        result.append(*preferred);
    // A removal holds for what less important files add and for every entry's own declaration.
    for (const ListFile &list : m_lists) {
        for (const QString &id : list.added.value(mimeType)) {
            if (!removed.contains(id) && m_applications.contains(id))
                appendOnce(result, id);
        }
        // Comes after the additions of the same file, so a file's removals leave its own additions
        // alone and act on the files after it.
        for (const QString &id : list.removed.value(mimeType))
            removed.insert(id);
    }
    // Applications that declare the type themselves come last, in the order in which `load` found
    // them.
    for (const QString &id : m_order) {
        if (!removed.contains(id) && m_applications.value(id).mimeTypes.contains(mimeType))
            appendOnce(result, id);
    }
    return result;
}

QStringList MimeAssociations::applicationsForAll(const QStringList &mimeTypes) const
{
    // No types give no applications, rather than all of them.
    if (mimeTypes.isEmpty())
        return {};
    // The first type sets the order and later ones only remove: a, b, c narrowed by c, a leaves a,
    // c.
    QStringList result = applicationsFor(mimeTypes.first());
    for (qsizetype i = 1; i < mimeTypes.size(); ++i) {
        const QStringList other = applicationsFor(mimeTypes.at(i));
        result.removeIf([&other](const QString &id) { return !other.contains(id); });
    }
    return result;
}

} // namespace zelvo
