/*
 * Finds the desktop entry behind an entry file, an identifier, an extension or a file, and starts
 * its program. Answers are kept in one mutex-guarded state for the whole process, so changes on
 * disk show after invalidateDefaultApplicationCache(). Identifier and default lookups end in
 * application(), whose ownership check therefore decides for them too. Launching takes the same
 * path: start() resolves the entry, expandExec() turns its Exec value into arguments, inTerminal()
 * wraps them where needed, and QProcess detaches the result.
 */
#include "kit/dock/xdg_app_dock_system.h"

#include "kit/base/child_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace zelvo {

namespace {

using DockLookup = std::optional<AppDockResolvedApplication>;

/// What every instance shares: the answers found so far and the desktop's association table.
struct XdgDockSharedState
{
    // Guards every field below. It is not recursive, so code holding it must not call
    // xdgDockCached() or xdgDockAssociations(), which lock it themselves.
    std::mutex mutex;
    QHash<QString, DockLookup> defaultApplicationByExtension;
    // Keyed by identifier, "|" and last known path, because the same identifier can resolve
    // differently with another fallback path.
    QHash<QString, DockLookup> installedApplicationByKey;
    QHash<QString, DockLookup> applicationByPath;
    // Null until first needed and after an invalidation. Callers take their own reference, so a
    // table in use survives a reset by another thread.
    std::shared_ptr<const MimeAssociations> associations;
    XdgAppDockSystem::LookupCounts counts;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
XdgDockSharedState &xdgDockShared()
{
    static XdgDockSharedState state;
    return state;
}

/// Looks `key` up in one of the caches, computing and storing the answer (none included) on a miss. The lock is
/// not held while computing: a computation may look into another cache.
template<typename Compute>
DockLookup xdgDockCached(QHash<QString, DockLookup> XdgDockSharedState::*cache, int XdgAppDockSystem::LookupCounts::*count,
                         const QString &key, Compute compute)
{
    XdgDockSharedState &shared = xdgDockShared();
    {
        // This scope ends before compute() runs; holding the lock longer would deadlock, since the
        // computations call xdgDockAssociations() and application().
        const std::lock_guard lock(shared.mutex);
        const auto found = (shared.*cache).constFind(key);
        if (found != (shared.*cache).constEnd())
            return *found;
    }
    // Two threads missing the same key may both compute it. Each then counts its own lookup, and
    // the later insert replaces the earlier one.
    DockLookup result = compute();
    const std::lock_guard lock(shared.mutex);
    ++(shared.counts.*count);
    (shared.*cache).insert(key, result);
    return result;
}

// Loads the association table on the first call and hands out the same one afterwards. The paths
// matter only to the call that loads: until the next invalidation, other callers get that table
// whatever paths they pass. Loading happens under the lock, so concurrent callers wait instead of
// reading the folders twice.
std::shared_ptr<const MimeAssociations> xdgDockAssociations(const MimeAssociations::Paths &paths)
{
    XdgDockSharedState &shared = xdgDockShared();
    const std::lock_guard lock(shared.mutex);
    if (!shared.associations) {
        shared.associations = std::make_shared<const MimeAssociations>(MimeAssociations::load(paths));
        ++shared.counts.associationLoads;
    }
    return shared.associations;
}

// The cleaned path of a local URL, or an empty string for any other. Cleaning works on the text
// alone: "/usr/share/./applications//a.desktop" becomes "/usr/share/applications/a.desktop", but
// symbolic links are not followed. Cache keys and path comparisons rely on this one spelling.
QString xdgDockStandardPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    return QDir::cleanPath(url.toLocalFile());
}

/// The desktop-file id an entry at `path` would have in one of the data folders' "applications" folders, with
/// the folder it would have it in; none for a path outside all of them.
std::optional<QString> xdgDockEntryId(const QString &path, const MimeAssociations::Paths &paths)
{
    QStringList dataFolders{paths.dataHome};
    dataFolders.append(paths.dataDirs);
    for (const QString &folder : std::as_const(dataFolders)) {
        // The trailing slash keeps a sibling such as "/usr/share/applications-old" from matching.
        // Under "/usr/share/applications/", the path "/usr/share/applications/kde/foo.desktop"
        // gives "kde-foo.desktop".
        const QString root = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("applications"))) + u'/';
        if (path.startsWith(root))
            return path.mid(root.size()).replace(u'/', u'-');
    }
    return std::nullopt;
}

/// The types a file of that name has, most specific first, then the types they inherit from.
QStringList xdgDockMimeTypesFor(const QMimeType &type)
{
    // The default type is application/octet-stream, Qt's answer for an unrecognised file.
    // Returning nothing for it means that such a file gets no application.
    if (!type.isValid() || type.isDefault())
        return {};
    QStringList names{type.name()};
    // For an SVG image the list starts with image/svg+xml and goes on to application/xml and
    // text/plain, so a text editor is considered after the image programs.
    for (const QString &ancestor : type.allAncestors()) {
        if (!names.contains(ancestor))
            names.append(ancestor);
    }
    return names;
}

/// A file's type from its name alone: nothing is read.
QMimeType xdgDockTypeForName(const QString &name)
{
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

/// The application the desktop prefers for a type: its default, else the first that is added for it or declares it,
/// else the same for the types it inherits from.
template<typename Resolve>
DockLookup xdgDockPreferredApplication(const MimeAssociations &associations, const QMimeType &type, Resolve resolve)
{
    for (const QString &name : xdgDockMimeTypesFor(type)) {
        for (const QString &id : associations.applicationsFor(name)) {
            if (const auto entry = associations.application(id)) {
                // An id from the association lists can still be refused by resolve, for instance
                // when its file has since gone; the search then goes on with the next id.
                if (DockLookup found = resolve(QUrl::fromLocalFile(entry->filePath)))
                    return found;
            }
        }
    }
    return std::nullopt;
}

/// Splits an `Exec` value into its arguments by the desktop-entry quoting rules; none for an unclosed quote.
std::optional<QStringList> xdgDockSplitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    // Kept apart from the text so that a quoted empty string ("") still counts as an argument,
    // while a run of blanks adds none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                // Only the quoting ends here, not the argument: a"b c"d gives the single argument
                // "ab cd".
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                current.append(exec.at(++i));
            } else {
                // A backslash before any other character stays as it is, and so does one outside
                // quotes.
                current.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// Writes the tag and the text with nothing between them, so the tag brings its own separator. The
// flush makes the line appear at once even when standard output is a buffered pipe.
void xdgDockReport(const char *tag, const QString &description)
{
    std::fprintf(stdout, "%s%s\n", tag, description.toLocal8Bit().constData());
    std::fflush(stdout);
}

/// A terminal and the option after which it runs the rest of its arguments as one program with its arguments.
struct XdgDockTerminal
{
    const char *program;
    // Empty for a terminal that takes the program directly as its first arguments.
    QStringList runOption;
};

/// The terminals tried after the desktop's and the user's choice, most common first.
const QList<XdgDockTerminal> &xdgDockCommonTerminals()
{
    static const QList<XdgDockTerminal> terminals{
        {"gnome-terminal", {QStringLiteral("--")}}, {"konsole", {QStringLiteral("-e")}},
        {"xfce4-terminal", {QStringLiteral("-x")}}, {"mate-terminal", {QStringLiteral("-x")}},
        {"lxterminal", {QStringLiteral("-e")}},     {"alacritty", {QStringLiteral("-e")}},
        {"kitty", {}},                              {"foot", {}},
        {"xterm", {QStringLiteral("-e")}},          {"urxvt", {QStringLiteral("-e")}},
    };
    return terminals;
}

/// The executable file that `program` names: itself when it is a path, else the first in the search folders.
QString xdgDockFindProgram(const QString &program, const QStringList &searchPath)
{
    const auto runnable = [](const QString &path) {
        const QFileInfo info(path);
        // Folders usually carry the execute permission too, so the file check is needed to reject
        // them.
        return info.isFile() && info.isExecutable();
    };
    if (program.isEmpty())
        return {};
    if (program.contains(u'/'))
        return runnable(program) ? program : QString();
    for (const QString &folder : searchPath) {
        // QDir treats an empty name as the current folder, so an empty entry would make the search
        // depend on where the process runs.
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).filePath(program);
        if (runnable(candidate))
            return candidate;
    }
    return {};
}

} // namespace

XdgAppDockSystem::XdgAppDockSystem(std::optional<MimeAssociations::Paths> paths, std::optional<TerminalSearch> terminals)
    : m_paths(std::move(paths)), m_terminals(std::move(terminals))
{
}

XdgAppDockSystem::TerminalSearch XdgAppDockSystem::TerminalSearch::fromEnvironment()
{
    // Skipping empty parts drops the gaps in a value such as "/usr/bin::/bin", leaving two
    // folders.
    return {qEnvironmentVariable("TERMINAL"), qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)};
}

std::optional<QStringList> XdgAppDockSystem::inTerminal(const QStringList &command, const TerminalSearch &search)
{
    if (command.isEmpty())
        return std::nullopt;
    // The command is appended as separate arguments, so nothing needs quoting: "htop", "-d", "5"
    // with xterm becomes "/usr/bin/xterm", "-e", "htop", "-d", "5".
    const auto wrapped = [&command](const QString &terminal, const QStringList &runOption) {
        return QStringList{terminal} + runOption + command;
    };
    // Debian's alternative takes "-e" followed by the program and its arguments.
    if (const QString found = xdgDockFindProgram(QStringLiteral("x-terminal-emulator"), search.searchPath);
        !found.isEmpty())
        return wrapped(found, {QStringLiteral("-e")});
    // A preferred terminal that is unset or cannot be found is no failure; the common ones are
    // tried next.
    if (const QString found = xdgDockFindProgram(search.preferred, search.searchPath); !found.isEmpty()) {
        // A terminal we know keeps its own option; any other gets the common "-e".
        const QString name = QFileInfo(found).fileName();
        // Compared by file name, so a preferred "/opt/bin/kitty" is still recognised and gets no
        // option in front of the command.
        for (const XdgDockTerminal &known : xdgDockCommonTerminals()) {
            if (name == QLatin1String(known.program))
                return wrapped(found, known.runOption);
        }
        return wrapped(found, {QStringLiteral("-e")});
    }
    for (const XdgDockTerminal &known : xdgDockCommonTerminals()) {
        if (const QString found = xdgDockFindProgram(QString::fromLatin1(known.program), search.searchPath);
            !found.isEmpty())
            return wrapped(found, known.runOption);
    }
    return std::nullopt;
}

MimeAssociations::Paths XdgAppDockSystem::folders() const
{
    // Without fixed paths the environment is read again on each call; nothing is remembered here.
    return m_paths ? *m_paths : MimeAssociations::Paths::fromEnvironment();
}

XdgAppDockSystem::LookupCounts XdgAppDockSystem::lookupCounts()
{
    XdgDockSharedState &shared = xdgDockShared();
    const std::lock_guard lock(shared.mutex);
    return shared.counts;
}

// Const because it changes no member, yet it affects every instance in the process. Caches, table
// and counters are dropped under one lock, so no other thread sees old answers next to an already
// missing table.
void XdgAppDockSystem::invalidateDefaultApplicationCache() const
{
    XdgDockSharedState &shared = xdgDockShared();
    const std::lock_guard lock(shared.mutex);
    shared.defaultApplicationByExtension.clear();
    shared.installedApplicationByKey.clear();
    shared.applicationByPath.clear();
    shared.associations.reset();
    shared.counts = {};
}

std::optional<AppDockResolvedApplication> XdgAppDockSystem::application(const QUrl &url) const
{
    const QString path = xdgDockStandardPath(url);
    if (path.isEmpty())
        return std::nullopt;
    // A none is remembered as well: an entry file created after a failed lookup stays unknown
    // until the next invalidation.
    return xdgDockCached(&XdgDockSharedState::applicationByPath, &LookupCounts::byPath, path, [&]() -> DockLookup {
        const QFileInfo info(path);
        if (info.suffix().toLower() != u"desktop" || !info.isFile())
            return std::nullopt;
        const MimeAssociations::Paths paths = folders();
        const std::optional<QString> id = xdgDockEntryId(path, paths);
        if (!id)
            return std::nullopt;
        // Only the entry that owns its id is the application; a shadowed copy or a hidden entry is not.
        const std::optional<MimeAssociations::Application> entry = xdgDockAssociations(paths)->application(*id);
        // Two files can map to one id: a user's "foo.desktop" shadows the system's, and
        // "a/b.desktop" and "a-b.desktop" in one folder both give "a-b.desktop". Comparing paths
        // accepts just the file that the table holds for the id.
        if (!entry || QDir::cleanPath(entry->filePath) != path)
            return std::nullopt;
        // An entry without a name shows its file name less the last suffix:
        // "org.example.Viewer.desktop" becomes "org.example.Viewer".
        const QString name = entry->name.isEmpty() ? info.completeBaseName() : entry->name;
        return AppDockResolvedApplication{*id, name, QUrl::fromLocalFile(path), entry->icon};
    });
}

std::optional<AppDockResolvedApplication>
XdgAppDockSystem::installedApplication(const QString &bundleIdentifier, const std::optional<QString> &lastKnownPath) const
{
    // A missing path and an empty one share a key, which fits because the lookup below treats them
    // alike.
    const QString key = bundleIdentifier + u'|' + lastKnownPath.value_or(QString());
    return xdgDockCached(&XdgDockSharedState::installedApplicationByKey, &LookupCounts::byIdentifier, key,
                         [&]() -> DockLookup {
                             // Guards the fallback: the file at the last known path may by now
                             // belong to a different identifier, and must not be returned for this
                             // one.
                             const auto same = [&](const DockLookup &found) {
                                 return found && found->bundleIdentifier == bundleIdentifier;
                             };
                             if (const std::optional<MimeAssociations::Application> entry =
                                     xdgDockAssociations(folders())->application(bundleIdentifier)) {
                                 // Going through application() confirms that the file still exists
                                 // and fills the path cache too, so one identifier lookup can
                                 // raise both counters.
                                 if (DockLookup found = application(QUrl::fromLocalFile(entry->filePath)); same(found))
                                     return found;
                             }
                             if (!lastKnownPath || lastKnownPath->isEmpty())
                                 return std::nullopt;
                             DockLookup found = application(QUrl::fromLocalFile(*lastKnownPath));
                             return same(found) ? found : std::nullopt;
                         });
}

std::optional<AppDockResolvedApplication> XdgAppDockSystem::defaultApplicationForFileExtension(const QString &extension) const
{
    return xdgDockCached(&XdgDockSharedState::defaultApplicationByExtension, &LookupCounts::byExtension, extension,
                         [&]() -> DockLookup {
                             if (extension.isEmpty())
                                 return std::nullopt;
                             const auto associations = xdgDockAssociations(folders());
                             return xdgDockPreferredApplication(
                                 *associations, xdgDockTypeForName(QStringLiteral("x.") + extension),
                                 [this](const QUrl &url) { return application(url); });
                         });
}

// Not cached per file: the type may come from the content as well as the name, so the answer can
// differ from the one for the extension. The table and the entry lookups behind it are still
// cached.
std::optional<AppDockResolvedApplication> XdgAppDockSystem::defaultApplicationForFile(const QUrl &file) const
{
    if (!file.isLocalFile())
        return std::nullopt;
    // The temporary shared pointer lives until the whole return expression is done, which keeps
    // the dereferenced table valid during the search.
    return xdgDockPreferredApplication(*xdgDockAssociations(folders()),
                                       QMimeDatabase().mimeTypeForFile(file.toLocalFile()),
                                       [this](const QUrl &url) { return application(url); });
}

// A candidate is able when it opens at least one of the files, not necessarily all. The URLs
// returned are in cleaned form, so a caller comparing them with its own candidates needs the same
// spelling.
QSet<QUrl> XdgAppDockSystem::applicationURLsAbleToOpen(const QList<QUrl> &files, const QList<QUrl> &candidates) const
{
    QSet<QUrl> able;
    if (files.isEmpty() || candidates.isEmpty())
        return able;
    QSet<QUrl> wanted;
    for (const QUrl &candidate : candidates)
        wanted.insert(QUrl::fromLocalFile(xdgDockStandardPath(candidate)));
    const auto associations = xdgDockAssociations(folders());
    QSet<QString> askedExtensions;
    for (const QUrl &file : files) {
        const QString name = file.fileName();
        // Lower-casing lets "A.PDF" and "b.pdf" share one lookup.
        const QString extension = QFileInfo(name).suffix().toLower();
        if (askedExtensions.contains(extension))
            continue;
        askedExtensions.insert(extension);
        // A set, because an application declaring both a type and its ancestor would otherwise be
        // checked twice.
        QSet<QString> ids;
        for (const QString &type : xdgDockMimeTypesFor(xdgDockTypeForName(name))) {
            for (const QString &id : associations->applicationsFor(type))
                ids.insert(id);
        }
        for (const QString &id : std::as_const(ids)) {
            if (const auto entry = associations->application(id)) {
                // This path comes from the table alone, without asking the disk about the file. A
                // shadowed copy among the candidates does not match, since the table holds the
                // owning file.
                const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(entry->filePath));
                if (wanted.contains(url))
                    able.insert(url);
            }
        }
        // Only members of wanted enter able, so equal sizes mean that all were found and further
        // files cannot add more.
        if (able.size() == wanted.size())
            break;
    }
    return able;
}

QStringList XdgAppDockSystem::expandExec(const QString &exec, const QList<QUrl> &files, const QString &icon,
                                         const QString &name, const QString &entryPath)
{
    // Splitting comes before expansion, so spaces or quotes in a file name cannot break an
    // argument apart.
    const std::optional<QStringList> split = xdgDockSplitExec(MimeAssociations::unescape(exec));
    if (!split || split->isEmpty())
        return {};
    // The program is named in the entry itself: a field code there would run a file (or the entry) given to it.
    static const QRegularExpression fieldCode(QStringLiteral("%[^%]"));
    // Removing "%%" first leaves real codes only: "100%%" passes, while "%f" and "%%%f" are
    // refused.
    if (QString(split->front()).remove(QStringLiteral("%%")).contains(fieldCode))
        return {};
    // A remote file has no local path, so even the path codes pass it on as a URL.
    const auto asPath = [](const QUrl &url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); };
    const auto asUrl = [](const QUrl &url) { return url.toString(QUrl::FullyEncoded); };
    QStringList arguments;
    for (const QString &argument : *split) {
        // A code that stands alone may expand to several arguments or to none.
        if (argument == u"%F" || argument == u"%U") {
            for (const QUrl &file : files)
                arguments.append(argument == u"%F" ? asPath(file) : asUrl(file));
            continue;
        }
        if (argument == u"%i") {
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // A lone percent sign at the very end has no code after it and is kept as text.
            if (argument.at(i) != u'%' || i + 1 == argument.size()) {
                expanded.append(argument.at(i));
                continue;
            }
            // The scan moves over the entry's argument, never over the text put in, so a file
            // named "%k.txt" is passed on unchanged.
            const QChar code = argument.at(++i);
            if (code == u'%') {
                expanded.append(u'%');
            } else if (code == u'f' || code == u'u') {
                if (files.isEmpty())
                    dropped = true;
                else
                    expanded.append(code == u'f' ? asPath(files.front()) : asUrl(files.front()));
            } else if (code == u'c') {
                expanded.append(name);
            } else if (code == u'k') {
                expanded.append(entryPath);
            } else {
                dropped = true;
            }
            // Every other code (the deprecated ones, and %F %U %i inside a longer argument) is dropped.
        }
        // A lone "%f" without files vanishes, but "--file=%f" stays as "--file=" because text
        // remains. An argument that was empty from the start, written "" in the entry, is kept
        // since nothing was dropped from it.
        if (!dropped || !expanded.isEmpty())
            arguments.append(expanded);
    }
    // A quoted empty program name gets this far and is refused here, so callers can rely on a
    // first argument with text in it.
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return {};
    return arguments;
}

bool XdgAppDockSystem::start(const QUrl &applicationURL, const QList<QUrl> &files, const char *failureTag) const
{
    // Resolved again rather than taking the caller's URL on its word: a file that does not own its
    // id is refused before its Exec value is looked at.
    const DockLookup found = application(applicationURL);
    if (!found)
        return false;
    const auto entry = xdgDockAssociations(folders())->application(found->bundleIdentifier);
    if (!entry)
        return false;
    // An entry that takes one file at a time ("%f", "%u") is started once per file, in order.
    const std::optional<QStringList> split = xdgDockSplitExec(MimeAssociations::unescape(entry->exec));
    const bool takesMany = split && std::any_of(split->begin(), split->end(), [](const QString &argument) {
                               return argument.contains(u"%F") || argument.contains(u"%U");
                           });
    const bool takesOne = split && std::any_of(split->begin(), split->end(), [](const QString &argument) {
                              return argument.contains(u"%f") || argument.contains(u"%u");
                          });
    QList<QList<QUrl>> batches;
    // With two files, "viewer %f" gives two runs and "viewer %F" one. An Exec without file codes
    // also gets one run, and an empty file list still makes one batch, which is how activation
    // starts the program.
    if (!files.isEmpty() && takesOne && !takesMany) {
        for (const QUrl &file : files)
            batches.append({file});
    } else {
        batches.append(files);
    }
    // Every run is tried; one that does not start makes the whole request a failure.
    bool allStarted = true;
    for (const QList<QUrl> &batch : std::as_const(batches)) {
        // Passes the resolved display name, so "%c" also gets the file-name fallback when the
        // entry has no name.
        QStringList command = expandExec(entry->exec, batch, entry->icon, found->displayName, found->path());
        if (command.isEmpty()) {
            xdgDockReport(failureTag, QStringLiteral("the entry %1 names no program to run").arg(found->path()));
            allStarted = false;
            continue;
        }
        if (entry->terminal) {
            // Wrapping comes after expansion, so the terminal receives finished arguments. The
            // environment is read at this moment unless a search was given to the constructor.
            const std::optional<QStringList> inside
                = inTerminal(command, m_terminals ? *m_terminals : TerminalSearch::fromEnvironment());
            if (!inside) {
                xdgDockReport(failureTag, QStringLiteral("%1 runs in a terminal, and no terminal program was found "
                                                         "(x-terminal-emulator, $TERMINAL, xterm and others)")
                                              .arg(command.front()));
                allStarted = false;
                continue;
            }
            command = *inside;
        }
        QProcess process;
        process.setProgram(command.front());
        process.setArguments(command.sliced(1));
        process.setProcessEnvironment(childProcessEnvironment(ChildProcessRole::DesktopOpener));
        // Keeps the program from reading the input of the terminal this process may have been
        // started from.
        process.setStandardInputFile(QProcess::nullDevice());
        // Returns once the program is launched, without waiting for it, so a program that starts
        // and then exits with an error still counts as started. The child outlives this QProcess
        // object.
        if (!process.startDetached()) {
            xdgDockReport(failureTag, QStringLiteral("%1 could not start: %2").arg(command.front(), process.errorString()));
            allStarted = false;
        }
    }
    // False does not mean that nothing runs: batches that did start are left running.
    return allStarted;
}

bool XdgAppDockSystem::open(const QList<QUrl> &files, const QUrl &applicationURL) const
{
    // Without this check an empty list would simply start the application, which is the job of
    // activateApplication().
    if (files.isEmpty())
        return false;
    return start(applicationURL, files, "[AppDock] open error: ");
}

bool XdgAppDockSystem::activateApplication(const QUrl &applicationURL) const
{
    return start(applicationURL, {}, "[AppDock] activate error: ");
}

} // namespace zelvo
