/*
 * Checks how local paths are handed to the desktop's file manager as file URIs, and what happens
 * when it declines: the parent folders are opened instead, and files whose folder did not open are
 * reported to a callback. The first two tests run against a recording desktop that notes each
 * request and answers it with a set result. Control goes from reveal to showItems, on a false
 * answer to openFolder for each distinct parent, and then to the report. The last test uses the
 * default desktop with a stub opener and a bus address that leads nowhere, so its answer has to be
 * awaited through the event loop.
 */
#include "kit/coordinator/core/file_manager_reveal.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace zelvo::test {
namespace {

// Each test holds this desktop in a shared pointer as well, so the record can still be read after
// the temporary FileManagerReveal is gone.
class RecordingDesktop final : public FileManagerReveal::Desktop
{
public:
    void showItems(const QStringList &uris, std::function<void(bool)> done) override
    {
        shown.append(uris);
        done(accepts);
    }
    void openFolder(const QUrl &folder, std::function<void(bool)> done) override
    {
        opened.append(folder.toString(QUrl::FullyEncoded));
        // The result is fixed when the folder is requested, not when it is delivered, so later
        // edits to refusedFolders do not change an answer already queued.
        const bool opens = !refusedFolders.contains(folder.toString(QUrl::FullyEncoded));
        if (answersLater)
            later.append([done, opens] { done(opens); });
        else
            done(opens);
    }

    /// The folders' answers, last folder first, as a file manager that starts slowly may give them.
    void answerInReverse()
    {
        // takeLast removes the callback before it runs, so a callback that asked for another
        // folder would only lengthen the queue and the loop would still empty it.
        while (!later.isEmpty())
            later.takeLast()();
    }

    bool accepts = true;
    bool answersLater = false;
    // Filled only by openFolder while answersLater is set; showItems answers at once in either
    // setting.
    QList<std::function<void()>> later;
    QStringList refusedFolders;
    QList<QStringList> shown;
    QStringList opened;
};

TEST(RevealTest, FileManagerShowsTheItemsOrTheParentFoldersOpen)
{
    struct Case
    {
        const char *name;
        QStringList paths;
        bool accepts;
        QList<QStringList> shown;
        QStringList opened;
    };
    // In the odd names row, "/tmp/dir/../c%20.txt" is first reduced to "/tmp/c%20.txt"; its
    // literal percent sign then becomes %25, which gives "c%2520.txt" and not a name with a space.
    const QList<Case> cases = {
        {"shown", {"/home/u/a.txt", "/home/u/b.txt"}, true, {{"file:///home/u/a.txt", "file:///home/u/b.txt"}}, {}},
        {"no file manager: each parent once",
         {"/home/u/a.txt", "/home/u/b.txt", "/srv/c"},
         false,
         {{"file:///home/u/a.txt", "file:///home/u/b.txt", "file:///srv/c"}},
         {"file:///home/u", "file:///srv"}},
        // Names that a shell or a URI would read differently stay the same file.
        {"odd names",
         {"/tmp/a b#1?;$(x).txt", "/tmp/dir/../c%20.txt"},
         true,
         {{"file:///tmp/a%20b%231%3F;$(x).txt", "file:///tmp/c%2520.txt"}},
         {}},
        {"relative paths are left out", {"a.txt", "../b"}, false, {}, {}},
        {"nothing to reveal", {}, true, {}, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto desktop = std::make_shared<RecordingDesktop>();
        desktop->accepts = testCase.accepts;
        FileManagerReveal(desktop).reveal(testCase.paths);
        EXPECT_EQ(desktop->shown, testCase.shown);
        EXPECT_EQ(desktop->opened, testCase.opened);
    }
}

TEST(RevealTest, FilesThatNeitherTheFileManagerNorTheirFolderShowedAreReported)
{
    struct Case
    {
        const char *name;
        bool accepts;
        QStringList refusedFolders;
        std::optional<QStringList> reported;
    };
    // Files of /home/u stand on both sides of /srv/c, yet the expected reports list them together,
    // so the order given is not the order reported. The relative path appears in no report.
    const QStringList paths = {"/home/u/a.txt", "/srv/c", "/home/u/b.txt", "relative.txt"};
    const QList<Case> cases = {
        {"the file manager showed them", true, {"file:///home/u", "file:///srv"}, std::nullopt},
        {"their folders opened", false, {}, std::nullopt},
        {"one folder did not open", false, {"file:///home/u"}, QStringList{"/home/u/a.txt", "/home/u/b.txt"}},
        {"nothing opened", false, {"file:///home/u", "file:///srv"},
         QStringList{"/home/u/a.txt", "/home/u/b.txt", "/srv/c"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto desktop = std::make_shared<RecordingDesktop>();
        desktop->accepts = testCase.accepts;
        desktop->refusedFolders = testCase.refusedFolders;
        // Stays nullopt when the callback is never called, which a plain list could not tell from
        // a call with an empty list.
        std::optional<QStringList> reported;
        FileManagerReveal(desktop).reveal(paths, [&reported](const QStringList &unshown) { reported = unshown; });
        EXPECT_EQ(reported, testCase.reported);
    }
    // Folders that answer later, in another order: said once, after the last answer, in the files' order.
    {
        auto desktop = std::make_shared<RecordingDesktop>();
        desktop->accepts = false;
        desktop->answersLater = true;
        desktop->refusedFolders = {"file:///home/u", "file:///srv"};
        int reports = 0;
        std::optional<QStringList> reported;
        // The temporary FileManagerReveal is destroyed at the end of this statement, before a
        // folder has answered, so the pending callbacks alone must keep alive what the report
        // needs.
        FileManagerReveal(desktop).reveal(paths, [&](const QStringList &unshown) {
            ++reports;
            reported = unshown;
        });
        EXPECT_EQ(reports, 0) << "nothing before the folders answered";
        desktop->answerInReverse();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(reported, (QStringList{"/home/u/a.txt", "/home/u/b.txt", "/srv/c"}));
    }
    // Nothing to reveal is nothing that failed.
    auto desktop = std::make_shared<RecordingDesktop>();
    desktop->accepts = false;
    bool called = false;
    FileManagerReveal(desktop).reveal({"relative.txt"}, [&called](const QStringList &) { called = true; });
    EXPECT_FALSE(called);
}

// On the real desktop with no file manager: the session bus has none to ask, and the folder's opener starts but
// finds no application for a folder. The files are reported, not taken as shown.
TEST(RevealTest, ADesktopWhoseOpenerFindsNoFileManagerReportsTheFiles)
{
    test::TempDir bin;
    const QString opener = bin.writeFile(QStringLiteral("xdg-open"), "#!/bin/sh\nexit 3\n");
    // The stub must be executable to be started at all; a failed start would be a different case
    // from an opener that runs and exits with 3.
    QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
    test::ScopedEnv env;
    // Put in front of the existing PATH so that the stub is found before an installed xdg-open.
    env.set("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(bin.filePath(QStringLiteral("no-bus"))));

    std::optional<QStringList> reported;
    FileManagerReveal().reveal({bin.filePath(QStringLiteral("demo.desktop"))},
                               [&reported](const QStringList &unshown) { reported = unshown; });
    // The answer may need the event loop, so events are served between checks. The bound keeps a
    // lost answer from hanging the test: 3000 passes with a 5 ms sleep are about 15 seconds, plus
    // the time spent on events.
    for (int tries = 0; tries < 3000 && !reported; ++tries) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!reported)
            QThread::msleep(5);
    }
    EXPECT_EQ(reported, QStringList{bin.filePath(QStringLiteral("demo.desktop"))});
    // processEvents leaves deleteLater requests pending when no event loop runs, so they are
    // flushed here, while the temporary directory and the environment are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace zelvo::test
