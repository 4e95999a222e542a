/*
 * Brings paths into a form for comparing, for standard use or for display. normalizePath asks the
 * file system for the real path, while standardizePath edits the text and begins with expandTilde;
 * abbreviateWithTilde goes the other way for the current user's home. Failures are not reported: a
 * path that cannot be resolved or expanded comes back as text.
 */
#include "kit/base/path_normalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zelvo {

namespace {

bool systemHasPrivateVar()
{
    // Only systems laid out with "/private/var" (where "/var" is a link to it) know the prefix rule.
    static const bool exists = QFileInfo(QStringLiteral("/private/var")).isDir();
    return exists;
}

std::optional<QString> homeOfUser(const QString &user)
{
    const QByteArray name = user.toUtf8();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit; the size is only a first guess, since the loop
    // below can enlarge it.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), '\0');
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int result = ::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit; doubling stops once the buffer has reached 1 MiB, so
        // the loop always ends.
        if (result == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || !found || !found->pw_dir)
            return std::nullopt;
        // pw_dir points into the local buffer, so it is turned into a string of its own before
        // returning.
        return QFile::decodeName(found->pw_dir);
    }
}

} // namespace

QString normalizePath(const QString &path)
{
    return normalizePath(path, systemHasPrivateVar());
}

QString normalizePath(const QString &path, bool privateVarPrefix)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A NUL inside the text would make the system resolve a shorter, different path.
    if (!encoded.isEmpty() && !encoded.contains('\0')) {
        if (char *resolved = ::realpath(encoded.constData(), nullptr)) {
            const QString result = QString::fromUtf8(resolved);
            std::free(resolved);
            return result;
        }
    }
    // Reached when nothing could be resolved, such as a file not yet created: "/var/x" becomes
    // "/private/var/x", while "/var" alone stays.
    if (privateVarPrefix && path.startsWith(QLatin1String("/var/")))
        return QStringLiteral("/private") + path;
    return path;
}

bool isUnderAnyDirectory(const QString &path, const QSet<QString> &dirs)
{
    for (const QString &dir : dirs) {
        // The closing slash keeps "/a/bc" from counting as below "/a/b".
        const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~ann/x" the slash is at 4, so the user is "ann" and the rest "/x".
    const QString user = slash < 0 ? path.mid(1) : path.mid(1, slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);

    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        const std::optional<QString> found = homeOfUser(user);
        if (!found)
            return path;
        home = *found;
    }
    if (home.isEmpty())
        return path;
    // With "/" as home, "~/x" must give "/x", not "//x".
    if (home.endsWith(u'/') && rest.startsWith(u'/'))
        home.chop(1);
    if (home.isEmpty())
        return rest;
    return home + rest;
}

QString standardizePath(const QString &path)
{
    const QString expanded = expandTilde(path);
    if (expanded.isEmpty())
        return expanded;

    const bool absolute = expanded.startsWith(u'/');
    QStringList components;
    for (const QString &component : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        // At the root ".." has nothing to remove and vanishes: "/a/../../b" gives "/b". Relative
        // paths keep theirs.
        if (absolute && component == QLatin1String("..")) {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(component);
    }

    if (!absolute)
        return components.isEmpty() ? QStringLiteral(".") : components.join(u'/');

    QString result = u'/' + components.join(u'/');
    static const QString privatePrefix = QStringLiteral("/private/");
    if (result.startsWith(privatePrefix)) {
        // Starting one character early keeps the slash: "/private/tmp" becomes "/tmp".
        const QString shortened = result.mid(privatePrefix.size() - 1);
        if (QFileInfo::exists(shortened))
            result = shortened;
    }
    return result;
}

QString abbreviateWithTilde(const QString &path)
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Equality was handled above, so a path that starts with home is longer and this index is
    // valid.
    if (path.startsWith(home) && path.at(home.size()) == u'/')
        return u'~' + path.mid(home.size());
    return path;
}

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Stops at one character, so "///" ends as "/" and "/a/b//" is cut to "/a/b".
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.startsWith(u'/'))
        return QStringLiteral("/");
    const QStringView trimmed = QStringView(path).first(end);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1).toString();
}

} // namespace zelvo
