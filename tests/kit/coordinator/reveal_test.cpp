#include "kit/coordinator/file_manager_reveal.h"

#include <gtest/gtest.h>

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
        return true;
    }

    bool accepts = true;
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

} // namespace
} // namespace zelvo::test
