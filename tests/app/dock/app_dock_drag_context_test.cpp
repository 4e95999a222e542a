// What a drag over the dock carries, on real folders in a temporary tree: the kinds of drag, the memo of one drag
// across synthesised enter and move events, the installed-entry test, and the icons shared per file type.

#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_file_icon_provider.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using Payload = AppDockDragContext::Payload;
using ItemKind = AppDockDragContext::ItemKind;

/// Sets an environment variable for the life of the object.
class ScopedDragEnv
{
public:
    // Whether the variable existed is stored apart from its value, because qgetenv returns an
    // empty array both for an unset and for an empty variable. The initialisers read the old state
    // before the body overwrites it. Only the pointer to the name is kept, so the name must
    // outlive the object; the callers here pass literals.
    ScopedDragEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedDragEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Builds a small tree with two data folders, "home" and "system", and points the XDG variables at
// them, so which entries count as installed depends on the tree and not on the machine.
class AppDockDragContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QDir root(m_root.path());
        for (const char *folder : {"A", "B", "Doc.pages", "home/applications/sub", "system/applications", "elsewhere"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
        // editor.desktop exists in both data folders under the same id, which sets up the
        // shadowing case: the one under "home" wins. stray.desktop lies outside both folders and
        // so is never an installed entry.
        for (const char *file :
             {"notes.txt", "home/applications/editor.desktop", "home/applications/sub/viewer.desktop",
              "home/applications/readme.txt", "system/applications/player.desktop",
              "system/applications/editor.desktop", "elsewhere/stray.desktop"}) {
            QFile f(path(QString::fromLatin1(file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\n");
        }
        ASSERT_TRUE(QFile::link(path(QStringLiteral("A")), path(QStringLiteral("link"))));
        // The variables name the parents of the "applications" folders, as the XDG base directory
        // rules expect. XDG_DATA_HOME takes precedence over XDG_DATA_DIRS, which is why "home"
        // shadows "system".
        m_home = std::make_unique<ScopedDragEnv>("XDG_DATA_HOME", path(QStringLiteral("home")).toLocal8Bit());
        m_dirs = std::make_unique<ScopedDragEnv>("XDG_DATA_DIRS", path(QStringLiteral("system")).toLocal8Bit());
    }

    // Does not check that the file exists, so a case can name a missing one such as "gone".
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(path(relative)); }

    /// A drag whose "text/uri-list" lists `entries` (relative names become file URLs; a scheme stays as written).
    std::unique_ptr<QMimeData> drag(const QStringList &entries) const
    {
        QByteArray list;
        for (const QString &entry : entries) {
            // A leading `#` marks a comment line in a URI list and has to go in unencoded. Any
            // name with a colon is taken for a full URL, so files in the tree must not have one.
            // "A" becomes the file URL of that folder, and each line ends in CR LF as the format
            // asks.
            const bool raw = entry.contains(u':') || entry.startsWith(u'#');
            list += (raw ? entry.toUtf8() : url(entry).toEncoded()) + "\r\n";
        }
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QStringLiteral("text/uri-list"), list);
        return mime;
    }

    // Declared before the two variables so that it is destroyed after them: the environment is
    // restored first, then the tree is deleted.
    QTemporaryDir m_root;
    std::unique_ptr<ScopedDragEnv> m_home;
    std::unique_ptr<ScopedDragEnv> m_dirs;
};

// Each case gives the list entries, the expected kind and the number of URLs kept. One entry that
// cannot be classified makes the whole drag unreadable, whatever the others are.
TEST_F(AppDockDragContextTest, KindsOfDrag)
{
    const struct
    {
        QStringList entries;
        Payload payload;
        // Counts the local file URLs only. A, B and a web address give 2 and are still unreadable;
        // a comment line adds nothing; the missing "gone" is counted, as its URL is local.
        int urls;
    } cases[] = {
        {{}, Payload::Unreadable, 0},
        {{QStringLiteral("https://example.com/a.pdf")}, Payload::Unreadable, 0},
        {{QStringLiteral("home/applications/editor.desktop"), QStringLiteral("system/applications/player.desktop")},
         Payload::Applications, 2},
        {{QStringLiteral("home/applications/sub/viewer.desktop")}, Payload::Applications, 1},
        {{QStringLiteral("A"), QStringLiteral("home/applications/editor.desktop")}, Payload::MixedWithApplication, 2},
        {{QStringLiteral("A"), QStringLiteral("notes.txt")}, Payload::NonApplicationWithLooseFile, 2},
        {{QStringLiteral("A"), QStringLiteral("B")}, Payload::FoldersOnly, 2},
        {{QStringLiteral("# a comment"), QStringLiteral("A"), QStringLiteral("B")}, Payload::FoldersOnly, 2},
        // Folders as such here: no directory is a package on this desktop.
        {{QStringLiteral("Doc.pages")}, Payload::FoldersOnly, 1},
        // A link is no folder, whatever it points to.
        {{QStringLiteral("link")}, Payload::NonApplicationWithLooseFile, 1},
        // An entry that is not installed, or is shadowed by another folder's entry of its id, is a loose file.
        {{QStringLiteral("elsewhere/stray.desktop")}, Payload::NonApplicationWithLooseFile, 1},
        {{QStringLiteral("system/applications/editor.desktop")}, Payload::NonApplicationWithLooseFile, 1},
        {{QStringLiteral("A"), QStringLiteral("gone")}, Payload::Unreadable, 2},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("https://example.com/x")}, Payload::Unreadable, 2},
    };
    for (const auto &c : cases) {
        const auto mime = drag(c.entries);
        // Works from the MIME data alone, without a drag event, so the cases do not depend on each
        // other.
        const AppDockDragContext::Snapshot snapshot = AppDockDragContext::computeSnapshot(*mime);
        EXPECT_EQ(snapshot.payload, c.payload) << c.entries.join(u' ').toStdString();
        EXPECT_EQ(snapshot.urls.size(), c.urls) << c.entries.join(u' ').toStdString();
        // The shorter way to the URLs must give the same list as the full snapshot, for unreadable
        // drags too.
        EXPECT_EQ(AppDockDragContext::currentURLs(*mime), snapshot.urls) << c.entries.join(u' ').toStdString();
    }
    // A path offered as plain text is not a file drag, even though the folder exists: the result
    // equals an empty snapshot.
    const auto none = std::make_unique<QMimeData>();
    none->setText(path(QStringLiteral("A")));
    EXPECT_EQ(AppDockDragContext::computeSnapshot(*none), AppDockDragContext::Snapshot{});
}

TEST_F(AppDockDragContextTest, UrlsKeepTheirOrder)
{
    // Listed against the alphabet, so a sorted result would fail.
    const auto mime = drag({QStringLiteral("B"), QStringLiteral("A")});
    EXPECT_EQ(AppDockDragContext::computeSnapshot(*mime).urls,
              (QList<QUrl>{url(QStringLiteral("B")), url(QStringLiteral("A"))}));
}

// The rules on their own, without a disk. With the "desktop" extension in any letter case, an
// installed entry is an application even if nothing else is known about it. Otherwise the
// directory and package answers decide, and a missing answer that matters leaves the kind open.
TEST(AppDockDragRulesTest, ItemKinds)
{
    // Stands for a property that could not be read, which is not the same as false.
    const std::optional<bool> none;
    const struct
    {
        const char *extension;
        std::optional<bool> isDirectory;
        std::optional<bool> isPackage;
        // Counts only together with the "desktop" extension: the last case is an installed "txt"
        // directory and is still a folder.
        bool installed;
        // Empty when no kind can be settled, as for a directory that may or may not be a package.
        std::optional<ItemKind> kind;
    } cases[] = {
        {"desktop", none, none, true, ItemKind::Application},
        {"DESKTOP", false, false, true, ItemKind::Application},
        {"desktop", false, false, false, ItemKind::LooseFile},
        {"desktop", none, none, false, std::nullopt},
        {"", true, false, false, ItemKind::Folder},
        {"pages", true, true, false, ItemKind::LooseFile},
        {"txt", false, false, false, ItemKind::LooseFile},
        {"", true, none, false, std::nullopt},
        {"txt", true, false, true, ItemKind::Folder},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDockDropClaim::itemKind(QString::fromLatin1(c.extension), c.isDirectory, c.isPackage,
                                               c.installed),
                  c.kind)
            << c.extension;
    EXPECT_EQ(AppDockDropClaim::payload(std::nullopt, 0), Payload::Unreadable);
    EXPECT_EQ(AppDockDropClaim::payload(QList<ItemKind>{}, 0), Payload::Unreadable);
    // The second argument is the number of items expected. Two folders out of three leave one item
    // unexplained, so the drag is unreadable; with three out of three it is folders only.
    EXPECT_EQ(AppDockDropClaim::payload(QList<ItemKind>{ItemKind::Folder, ItemKind::Folder}, 3),
              Payload::Unreadable);
    EXPECT_EQ(AppDockDropClaim::payload(QList<ItemKind>{ItemKind::Folder, ItemKind::Folder, ItemKind::Folder}, 3),
              Payload::FoldersOnly);
}

TEST_F(AppDockDragContextTest, InstalledEntries)
{
    // Being installed takes the right extension, an existing file, a place below a data folder at
    // any depth, and an id no earlier folder has taken. The last path starts in home/applications
    // but climbs out to elsewhere/stray.desktop, so comparing the beginning of the path would not
    // be enough.
    const struct
    {
        const char *file;
        bool installed;
    } cases[] = {
        {"home/applications/editor.desktop", true},
        {"home/applications/sub/viewer.desktop", true},
        {"system/applications/player.desktop", true},
        {"system/applications/editor.desktop", false},
        {"home/applications/readme.txt", false},
        {"home/applications/missing.desktop", false},
        {"elsewhere/stray.desktop", false},
        {"home/applications/../../elsewhere/stray.desktop", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDockDragContext::isInstalledDesktopEntry(path(QString::fromLatin1(c.file))), c.installed)
            << c.file;
}

/// A drag in progress: its MIME data and the events a drop target receives.
struct DragEvents
{
    // Owned here, while the events get only the bare pointer; it must stay the same object for
    // enter and moves to count as one drag.
    std::unique_ptr<QMimeData> mime;
    AppDockDragContext::Snapshot enter() const
    {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        return AppDockDragContext::current(event, test);
    }
    AppDockDragContext::Snapshot move() const
    {
        QDragMoveEvent event(QPoint(12, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        return AppDockDragContext::current(event, test);
    }
    // Declared before `test`, whose initialiser copies it. Both copies share one counter, so calls
    // made through a copy of the function are counted here as well.
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    // Says yes to every path, unlike the real test, so stray.desktop counts as an application
    // wherever this one is used.
    AppDockDragContext::InstalledApplicationTest test = [asked = asked](const QString &) {
        ++*asked;
        return true;
    };
};

TEST_F(AppDockDragContextTest, OneDragIsReadOnce)
{
    DragEvents events{drag({QStringLiteral("elsewhere/stray.desktop"), QStringLiteral("A")})};
    // The sequence is shared by the whole process and other tests advance it, so only the
    // difference is checked.
    const quint64 before = AppDockDragContext::dragSequence();
    EXPECT_EQ(events.enter().payload, Payload::MixedWithApplication);
    EXPECT_EQ(AppDockDragContext::dragSequence(), before + 1);
    // Two entries but one question: the folder A is classified without asking whether it is
    // installed.
    EXPECT_EQ(*events.asked, 1);

    // The disk changes under the drag: the moves of the same drag still see what its enter read, and ask nothing.
    ASSERT_TRUE(QDir(path(QStringLiteral("A"))).removeRecursively());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events.move().payload, Payload::MixedWithApplication);
    EXPECT_EQ(*events.asked, 1);
    EXPECT_EQ(AppDockDragContext::dragSequence(), before + 1);

    // The next drag, even with the same MIME data, reads afresh.
    EXPECT_EQ(events.enter().payload, Payload::Unreadable);
    EXPECT_EQ(*events.asked, 2);
}

// An unreadable result is not kept: every move tries again until the drag can be read, and only
// that snapshot stays for the rest of the drag.
TEST_F(AppDockDragContextTest, UnreadableDragIsReadAgain)
{
    DragEvents events{drag({QStringLiteral("A"), QStringLiteral("promised")})};
    EXPECT_EQ(events.enter().payload, Payload::Unreadable);
    EXPECT_EQ(events.move().payload, Payload::Unreadable);

    // The promised folder arrives: the next move reads it, and from then on the drag is kept.
    ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("promised")));
    const AppDockDragContext::Snapshot arrived = events.move();
    EXPECT_EQ(arrived.payload, Payload::FoldersOnly);
    EXPECT_EQ(arrived.urls, (QList<QUrl>{url(QStringLiteral("A")), url(QStringLiteral("promised"))}));
    ASSERT_TRUE(QDir(m_root.path()).rmdir(QStringLiteral("promised")));
    // The folder has been removed again, so a fresh read would be unreadable; an equal snapshot
    // shows that the kept one was used.
    EXPECT_EQ(events.move(), arrived);
}

TEST_F(AppDockDragContextTest, AnotherDragsDataIsNotServedFromTheMemo)
{
    DragEvents folders{drag({QStringLiteral("A"), QStringLiteral("B")})};
    EXPECT_EQ(folders.enter().payload, Payload::FoldersOnly);
    // A move whose drag this context never saw enter (the memo holds another drag's data).
    DragEvents file{drag({QStringLiteral("notes.txt")})};
    // Must be read from its own data, although the last enter belonged to the folders. The
    // folders' next move must then not be answered with the file's result.
    EXPECT_EQ(file.move().payload, Payload::NonApplicationWithLooseFile);
    EXPECT_EQ(folders.move().payload, Payload::FoldersOnly);
}

// The test creates none of these files, so the type has to come from the name. Letter case does
// not matter, and a missing or unknown extension falls back to the general data type.
TEST(AppDockFileIconProviderTest, TypesByExtension)
{
    const struct
    {
        const char *file;
        const char *mime;
    } cases[] = {
        {"/tmp/a.PDF", "application/pdf"},
        {"/tmp/b.pdf", "application/pdf"},
        {"/tmp/c.txt", "text/plain"},
        {"/tmp/Photo.JPG", "image/jpeg"},
        {"/tmp/no-extension", "application/octet-stream"},
        {"/tmp/d.zzqvunknown", "application/octet-stream"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDockFileIconProvider::mimeTypeName(QUrl::fromLocalFile(QString::fromLatin1(c.file))),
                  QString::fromLatin1(c.mime))
            << c.file;
}

TEST(AppDockFileIconProviderTest, OneIconPerType)
{
    const QIcon upper = AppDockFileIconProvider::icon(QUrl::fromLocalFile(QStringLiteral("/tmp/Report.PDF")));
    const QIcon lower = AppDockFileIconProvider::icon(QUrl::fromLocalFile(QStringLiteral("/data/x/notes.pdf")));
    // Null icons share one cache key, so without this check the comparison below could pass with
    // no icon at all.
    EXPECT_FALSE(upper.isNull());
    // Equal keys mean the same shared icon, not merely two that look alike; neither the folder nor
    // the letter case of the extension may split it.
    EXPECT_EQ(upper.cacheKey(), lower.cacheKey());

    // Types nobody names share the data type's icon.
    const QIcon unknown = AppDockFileIconProvider::icon(QUrl::fromLocalFile(QStringLiteral("/tmp/a.zzqvunknown")));
    // A telling name but no extension, so it gets the same icon as the unknown type.
    const QIcon bare = AppDockFileIconProvider::icon(QUrl::fromLocalFile(QStringLiteral("/tmp/Makefile")));
    EXPECT_EQ(unknown.cacheKey(), bare.cacheKey());
    EXPECT_EQ(unknown.cacheKey(), AppDockFileIconProvider::icon(QUrl::fromLocalFile(QStringLiteral("/x.bin"))).cacheKey());
}

} // namespace
} // namespace zelvo
