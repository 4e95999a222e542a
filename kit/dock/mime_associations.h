#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Which applications open which file types on this desktop, read from the freedesktop files: the desktop entries
/// under "applications" in the data folders (their `MimeType=` keys) and the `mimeapps.list` files (defaults, added
/// and removed associations). Our own small reader; nothing is launched. Immutable once loaded; any thread.
class MimeAssociations final
{
public:
    /// The folders searched, most important first.
    struct Paths
    {
        QString configHome;
        QStringList configDirs;
        QString dataHome;
        QStringList dataDirs;
        /// `XDG_CURRENT_DESKTOP`, split at ":" and lower-cased (for "<desktop>-mimeapps.list").
        QStringList currentDesktops;

        /// From the XDG variables, with their specified defaults when unset or empty.
        static Paths fromEnvironment();
    };

    struct Application
    {
        /// The desktop file id: the path below "applications" with "/" turned into "-".
        QString id;
        QString name;
        QString exec;
        QString filePath;
        QStringList mimeTypes;
        bool noDisplay = false;
        /// `Terminal=true`: the program runs in a terminal window, and exits at once when started without one.
        bool terminal = false;
        /// The `Icon` key: a theme icon name or an absolute image path; empty when the entry names none.
        QString icon;

        friend bool operator==(const Application &, const Application &) = default;
    };

    static MimeAssociations load(const Paths &paths);
    static MimeAssociations load() { return load(Paths::fromEnvironment()); }

    /// The installed application with this id; hidden entries and entries of another type are not installed.
    std::optional<Application> application(const QString &id) const;
    /// The applications that open the type, the default first, then the added associations, then the entries
    /// declaring the type in the order of their folders; removed associations left out; each once.
    QStringList applicationsFor(const QString &mimeType) const;
    /// The first installed default of the type; none without one.
    std::optional<QString> defaultApplicationFor(const QString &mimeType) const;
    /// The applications that open every one of the types, in the order of the first type's list.
    QStringList applicationsForAll(const QStringList &mimeTypes) const;

    /// The values of a `key=value` list ("a;b\;c;" gives "a", "b;c"), with the entry escapes undone.
    static QStringList splitList(const QString &value);
    /// A value with the entry escapes (\s \n \t \r \\) undone.
    static QString unescape(const QString &value);

private:
    struct ListFile
    {
        QHash<QString, QStringList> defaults;
        QHash<QString, QStringList> added;
        QHash<QString, QStringList> removed;
    };

    QHash<QString, Application> m_applications;
    /// Application ids in the order their entries were found (folders by precedence, then by name).
    QStringList m_order;
    /// The `mimeapps.list` files, most important first.
    QList<ListFile> m_lists;
};

} // namespace zelvo
