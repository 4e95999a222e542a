#include "kit/coordinator/core/file_manager_reveal.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo::test {
namespace {

class RecordingDesktop final : public FileManagerReveal::Desktop
{
public:
    void showItems(const QStringList &uris, std::function<void(bool)> done) override
    {
        shown.append(uris);
        done(accepts);
    }
    bool openFolder(const QUrl &folder) override
    {
        opened.append(folder.toString(QUrl::FullyEncoded));
        return !refusedFolders.contains(folder.toString(QUrl::FullyEncoded));
    }

    bool accepts = true;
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
        std::optional<QStringList> reported;
        FileManagerReveal(desktop).reveal(paths, [&reported](const QStringList &unshown) { reported = unshown; });
        EXPECT_EQ(reported, testCase.reported);
    }
    // Nothing to reveal is nothing that failed.
    auto desktop = std::make_shared<RecordingDesktop>();
    desktop->accepts = false;
    bool called = false;
    FileManagerReveal(desktop).reveal({"relative.txt"}, [&called](const QStringList &) { called = true; });
    EXPECT_FALSE(called);
}

} // namespace
} // namespace zelvo::test
