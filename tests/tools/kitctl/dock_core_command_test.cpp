/*
 * Feeds JSON to `kitctl dock project` and `kitctl dock files` on standard input and checks what
 * they make of it. A run yields the exit code and both output streams parsed as JSON: results are
 * expected on standard output and refusals on standard error. The tests cover how files are
 * grouped into dock items, how a menu of files is built, and which input is turned down.
 */
#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Both streams are parsed without exceptions, so a silent stream gives a discarded value. A failed
// status check can then print `error` to show why.
struct DockCoreRun
{
    int status = -1;
    json out;
    json error;
};

DockCoreRun runDockCore(const QString &subcommand, const QByteArray &input)
{
    QProcess process;
    process.start(test::kitctlPath(), {QStringLiteral("dock"), subcommand});
    // QProcess buffers this until the process is up, so there is no separate wait for the start.
    // Closing the channel afterwards lets the command see the end of its input.
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

TEST(DockCoreCommand, ProjectsPinsAndFileApplications)
{
    // Files A and C belong to the same viewer and B to an editor. With a limit of 1 the viewer
    // becomes the single dynamic item, covering A and C, and the editor goes to the overflow. The
    // application's address is given once as a file URL and otherwise as a plain path; both forms
    // are accepted.
    const DockCoreRun run = runDockCore(QStringLiteral("project"), R"({
        "pinned": [{"pin": {"bundleIdentifier": "org.gone.desktop", "displayName": "Gone",
                            "lastKnownPath": "/old/gone.desktop"}, "resolvedApplication": null}],
        "fileApplications": [
            {"fileRefId": "A", "application": {"bundleIdentifier": "org.viewer.desktop", "displayName": "Viewer",
                                               "applicationURL": "/usr/share/applications/org.viewer.desktop"}},
            {"fileRefId": "B", "application": {"bundleIdentifier": "org.edit.desktop", "displayName": "Edit",
                                               "applicationURL": "file:///usr/share/applications/org.edit.desktop"}},
            {"fileRefId": "C", "application": {"bundleIdentifier": "org.viewer.desktop", "displayName": "Viewer",
                                               "applicationURL": "/usr/share/applications/org.viewer.desktop"}}],
        "dynamicLimit": 1})");
    ASSERT_EQ(run.status, 0) << run.error.dump();
    ASSERT_EQ(run.out["pinnedItems"].size(), 1u);
    // The pin has no resolved application. It stays in the dock as unavailable, without a URL but
    // with its last known path, instead of disappearing.
    EXPECT_EQ(run.out["pinnedItems"][0]["isAvailable"], false);
    EXPECT_EQ(run.out["pinnedItems"][0]["applicationURL"], nullptr);
    EXPECT_EQ(run.out["pinnedItems"][0]["lastKnownPath"], "/old/gone.desktop");
    ASSERT_EQ(run.out["dynamicItems"].size(), 1u);
    EXPECT_EQ(run.out["dynamicItems"][0]["coveredFileRefIds"], (json{"A", "C"}));
    EXPECT_EQ(run.out["dynamicItems"][0]["source"], "dynamic");
    EXPECT_EQ(run.out["overflowItems"][0]["bundleIdentifier"], "org.edit.desktop");
    EXPECT_EQ(run.out["isEmpty"], false);
}

TEST(DockCoreCommand, ListsTheFilesOfAMenu)
{
    // Reference 1 is listed twice but gives one entry, and 3 is left out because its status is
    // `missing`. The relocated 2 stays.
    const DockCoreRun run = runDockCore(QStringLiteral("files"), R"({"coveredFileRefIds": ["1", "2", "3", "1"],
        "refsById": {"1": {"currentPath": "/a/Work/r.pdf", "status": "ok"},
                     "2": {"currentPath": "/a/Home/r.pdf", "status": "relocated"},
                     "3": {"currentPath": "/x.txt", "status": "missing"}}})");
    ASSERT_EQ(run.status, 0) << run.error.dump();
    // Both files are called r.pdf, so the parent folder is added to tell them apart. Home then
    // comes before Work, although reference 1 was listed first.
    EXPECT_EQ(run.out, (json{{"entries",
                              {{{"fileRefId", "2"}, {"displayName", "r.pdf \u2014 Home"}, {"fileURL", "file:///a/Home/r.pdf"}},
                               {{"fileRefId", "1"}, {"displayName", "r.pdf \u2014 Work"}, {"fileURL", "file:///a/Work/r.pdf"}}}}}));
}

TEST(DockCoreCommand, RefusesInputItCannotRead)
{
    // In turn: broken JSON, an array in place of the object, an unknown status, a pin without its
    // fields, a number where text belongs, and text where a number belongs.
    const QList<std::pair<QString, QByteArray>> cases{
        {QStringLiteral("files"), "[1"},
        {QStringLiteral("files"), "[]"},
        {QStringLiteral("files"), R"({"refsById": {"1": {"currentPath": "/a", "status": "gone"}}})"},
        {QStringLiteral("project"), R"({"pinned": [{"pin": {}}]})"},
        {QStringLiteral("project"), R"({"fileApplications": [{"fileRefId": "A", "application": {"bundleIdentifier": 3}}]})"},
        {QStringLiteral("project"), R"({"dynamicLimit": "five"})"},
    };
    for (const auto &[subcommand, input] : cases) {
        const DockCoreRun run = runDockCore(subcommand, input);
        EXPECT_NE(run.status, 0) << input.toStdString();
        // contains() is false for a discarded value, so a refusal in plain text would fail here
        // too: the error has to be a JSON object.
        EXPECT_TRUE(run.error.contains("error")) << input.toStdString() << " " << run.error.dump();
    }
}

} // namespace
} // namespace zelvo
