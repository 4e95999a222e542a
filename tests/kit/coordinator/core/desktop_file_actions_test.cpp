// The desktop's file actions: one URL handler request per opened file in list order, one file manager request for all
// revealed files, nothing for an empty list.

#include "kit/coordinator/core/desktop_file_actions.h"

#include "tests/kit/coordinator/url_handler_recorder.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Checks which desktop requests opening and revealing files lead to, without a real file manager.
// The fake desktop notes each request and reports success before returning, so the tests can
// compare the recorded lists straight after a call, with no event loop turn. Each test also checks
// that the other action's channel stayed unused.
class DesktopActionsRecordingDesktop final : public FileManagerReveal::Desktop
{
public:
    void showItems(const QStringList &uris, std::function<void(bool)> done) override
    {
        shown.append(uris);
        done(true);
    }
    void openFolder(const QUrl &folder, std::function<void(bool)> done) override
    {
        folders.append(folder);
        done(true);
    }

    QList<QStringList> shown;
    QList<QUrl> folders;
};

// Names with non-ASCII letters, spaces and a '#' show that paths survive as URLs: fromLocalFile
// keeps '#' in the path instead of starting a fragment.
const QList<QUrl> kDesktopActionFiles = {QUrl::fromLocalFile("/d/合同 2024.pdf"), QUrl::fromLocalFile("/d/a.txt"),
                                         QUrl::fromLocalFile("/e/#1 ;rm -rf.txt")};

TEST(DesktopFileActionsTest, OpenAsksTheUrlHandlerOncePerFileInOrder)
{
    const UrlHandlerRecorder handler(QStringLiteral("file"));
    // Shared, so the test can still read the records after handing the desktop to the actions.
    const auto desktop = std::make_shared<DesktopActionsRecordingDesktop>();
    DesktopFileActions actions(desktop);
    actions.open({});
    EXPECT_TRUE(handler.opened.isEmpty());
    actions.open(kDesktopActionFiles);
    EXPECT_EQ(handler.opened, kDesktopActionFiles);
    EXPECT_TRUE(desktop->shown.isEmpty());
    EXPECT_TRUE(desktop->folders.isEmpty());
}

TEST(DesktopFileActionsTest, RevealMakesOneFileManagerRequestForTheWholeList)
{
    const UrlHandlerRecorder handler(QStringLiteral("file"));
    const auto desktop = std::make_shared<DesktopActionsRecordingDesktop>();
    DesktopFileActions actions(desktop);
    actions.reveal({});
    EXPECT_TRUE(desktop->shown.isEmpty());
    actions.reveal(kDesktopActionFiles);
    // Fatal on mismatch, since first() below needs a non-empty list.
    ASSERT_EQ(desktop->shown.size(), 1);
    QStringList uris;
    // Expected strings are fully encoded, so a space becomes %20 and '#' becomes %23.
    for (const QUrl &file : kDesktopActionFiles)
        uris.append(file.toString(QUrl::FullyEncoded));
    EXPECT_EQ(desktop->shown.first(), uris);
    EXPECT_TRUE(desktop->folders.isEmpty()) << "the file manager accepted: no folder opens";
    EXPECT_TRUE(handler.opened.isEmpty());
}

} // namespace
} // namespace zelvo::test
