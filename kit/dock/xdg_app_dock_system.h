#pragma once

#include "kit/dock/app_dock_system_performing.h"
#include "kit/dock/mime_associations.h"

#include <QStringList>

#include <optional>

namespace zelvo {

/// The dock's system side over the desktop's entries and association lists. An application is the installed
/// desktop entry of its id: the entry that owns that id in the first "applications" folder of the data folders
/// holding it, whose type is Application and which is not hidden. Its bundle identifier is that id, its URL the
/// entry's file, its name the entry's `Name`. A ".desktop" file anywhere else is never an application, so a stray
/// entry dropped from some folder never gets its `Exec` run.
///
/// Answers are kept in process-wide caches shared by every instance (lookups by extension, by identifier and path,
/// by entry path), as is the desktop's association table, until `invalidateDefaultApplicationCache()`; a miss reads
/// the disk. Thread-safe. Opening starts the entry's `Exec` as a detached process, its field codes expanded into
/// arguments (never through a shell), with the desktop session's environment and none of our own variables; an
/// entry with `Terminal=true` runs inside the user's terminal. Opening and starting answer false when the program
/// (or the terminal it needs) could not be started, and say why on standard output.
class XdgAppDockSystem final : public AppDockSystemPerforming
{
public:
    /// Where the terminal for `Terminal=true` entries is looked for.
    struct TerminalSearch
    {
        /// The user's choice (`$TERMINAL`): a program name or path; empty for none.
        QString preferred;
        /// The folders a program name is looked up in (`PATH`).
        QStringList searchPath;

        static TerminalSearch fromEnvironment();
    };

    /// Without paths, the XDG variables are read when the association table is (re)loaded; without a terminal
    /// search, `$TERMINAL` and `PATH` are read when a terminal is needed.
    explicit XdgAppDockSystem(std::optional<MimeAssociations::Paths> paths = std::nullopt,
                              std::optional<TerminalSearch> terminals = std::nullopt);

    std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &extension) const override;
    std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &file) const override;
    std::optional<AppDockResolvedApplication>
    installedApplication(const QString &bundleIdentifier, const std::optional<QString> &lastKnownPath) const override;
    std::optional<AppDockResolvedApplication> application(const QUrl &url) const override;
    bool open(const QList<QUrl> &files, const QUrl &applicationURL) const override;
    bool activateApplication(const QUrl &applicationURL) const override;
    QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &files, const QList<QUrl> &candidates) const override;
    void invalidateDefaultApplicationCache() const override;

    /// How often the disk was asked since the last invalidation: for checks and diagnostics.
    struct LookupCounts
    {
        int byExtension = 0;
        int byIdentifier = 0;
        int byPath = 0;
        int associationLoads = 0;
    };
    static LookupCounts lookupCounts();

    /// The program and arguments of an entry's `Exec` for these files: the value split as the desktop-entry rules
    /// quote it, "%f" and "%u" taking the first file, "%F" and "%U" all of them (as paths or as file URLs), "%i",
    /// "%c" and "%k" the icon, name and entry, "%%" a percent sign; other codes dropped. Empty when the value is
    /// malformed (an open quote), names no program, or takes its program from a field code.
    static QStringList expandExec(const QString &exec, const QList<QUrl> &files, const QString &icon,
                                  const QString &name, const QString &entryPath);

    /// The command that runs `command` in a terminal window: the desktop's "x-terminal-emulator" (Debian's
    /// alternative), else the user's `$TERMINAL`, else the first common terminal found, each with the option that
    /// makes it run the rest of its arguments as the program; none when no terminal is found.
    static std::optional<QStringList> inTerminal(const QStringList &command, const TerminalSearch &search);

private:
    MimeAssociations::Paths folders() const;
    bool start(const QUrl &applicationURL, const QList<QUrl> &files, const char *failureTag) const;

    std::optional<MimeAssociations::Paths> m_paths;
    std::optional<TerminalSearch> m_terminals;
};

} // namespace zelvo
