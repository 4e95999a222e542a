// `kitctl rename template|smart|resolve` run as a process: the template rename with its previews, the AI rename against a scripted
// endpoint on 127.0.0.1, and proposed names resolved against a space's files in a temporary folder.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

/// Runs `kitctl rename …` against a fake server of this process, with the test key.
test::SkillsRun runRename(const QStringList &args, const std::string &input)
{
    // The last argument is the same name the smart test passes to `--key-env`, so the two have to
    // change together.
    return test::runGroup(QStringLiteral("rename"), args, input, QStringLiteral("RENAME_TEST_KEY"));
}

// A has neither type nor topic, B states its type, and C has a topic that is present but empty.
// The tests below rely on these differences and on the order A, B, C.
const json kRenameCliItems = json::array({{{"fileRefId", "A"}, {"currentName", "a.txt"}},
                                          {{"fileRefId", "B"}, {"currentName", "b.png"}, {"type", "image"}},
                                          {{"fileRefId", "C"}, {"currentName", "c.txt"}, {"topic", ""}}});

TEST(RenameCommand, TemplateGivesEntriesSkippedFilesAndPreviews)
{
    // `{n:02}` pads the counter to two digits, and the extension comes from the current name: A is
    // the first item and has no type, so a.txt becomes Document_01.txt.
    const test::SkillsRun run = runRename(
        {QStringLiteral("template"), QStringLiteral("--template"), QStringLiteral("{type}_{n:02}"),
         QStringLiteral("--anchor"), QStringLiteral("en")},
        json{{"items", kRenameCliItems}}.dump());
    ASSERT_EQ(run.status, 0);
    // One counter runs through the whole list rather than one per type: the image takes 02, so the
    // next document is 03.
    EXPECT_EQ(run.out["entries"],
              json::parse(R"([{"fileRefId":"A","oldName":"a.txt","newName":"Document_01.txt"},)"
                          R"({"fileRefId":"B","oldName":"b.png","newName":"Image_02.png"},)"
                          R"({"fileRefId":"C","oldName":"c.txt","newName":"Document_03.txt"}])"));
    EXPECT_EQ(run.out["skipped"], json::array());
    EXPECT_EQ(run.out["previews"][1], json::parse(R"({"fileRefId":"B","name":"Image_02.png"})"));

    // The items go in as a bare array here and under an "items" key above; the command takes both
    // forms.
    const test::SkillsRun topic = runRename(
        {QStringLiteral("template"), QStringLiteral("--template"), QStringLiteral("{topic}")},
        kRenameCliItems.dump());
    ASSERT_EQ(topic.status, 0);
    EXPECT_EQ(topic.out["entries"], json::array());
    // An empty topic counts as missing, just like an absent one. Index 2 also shows that A and B
    // were skipped ahead of C, in input order.
    EXPECT_EQ(topic.out["skipped"][2], json::parse(R"({"fileRefId":"C","reason":"missingPlaceholder"})"));
    // A skipped file keeps its place in the previews with a null name, so preview positions still
    // match the items.
    EXPECT_TRUE(topic.out["previews"][0]["name"].is_null());

    // Without `--template` the command fails outright instead of reporting skipped files.
    EXPECT_NE(runRename({QStringLiteral("template")}, kRenameCliItems.dump()).status, 0);
}

// All three runs exit with 0, including the two that fail: a caller has to look for "error" in the
// output, since the status does not tell.
TEST(RenameCommand, SmartRenameThroughTheClientOrItsError)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    const QStringList provider = {QStringLiteral("smart"), QStringLiteral("--base-url"), server.url(),
                                  QStringLiteral("--model"), QStringLiteral("m"), QStringLiteral("--key-env"),
                                  QStringLiteral("RENAME_TEST_KEY"), QStringLiteral("--timeout-ms"),
                                  QStringLiteral("2000"), QStringLiteral("--space-name"), QStringLiteral("家")};
    // The reply tests three things at once: JSON inside a code fence, a slash in a suggested name,
    // and an id (Z) that was never sent.
    server.enqueue(FakeChatServer::Reply::content(QStringLiteral(
        "```json\n{\"items\":[{\"fileRefId\":\"B\",\"suggestedName\":\"海边/日落\"},"
        "{\"fileRefId\":\"Z\",\"suggestedName\":\"x\"}]}\n```")));
    const test::SkillsRun named = runRename(provider, kRenameCliItems.dump());
    ASSERT_EQ(named.status, 0);
    // The slash becomes an underscore and B's extension is added, giving 海边_日落.png. Z appears in
    // neither list, while A and C are reported because the reply left them out.
    EXPECT_EQ(named.out, json::parse(R"({"entries":[{"fileRefId":"B","oldName":"b.png","newName":"海边_日落.png"}],)"
                                     R"("skipped":[{"fileRefId":"A","reason":"notSuggested"},)"
                                     R"({"fileRefId":"C","reason":"notSuggested"}]})"));
    ASSERT_EQ(server.requests().size(), 1);
    // The second message starts with the space name, then lists the files; A, sent without a type,
    // is described as doc.
    EXPECT_TRUE(server.requests()[0].json().value("messages").toArray().at(1).toObject().value("content").toString()
                    .startsWith(QStringLiteral("空间：家\n文件：\n- id=A 名=a.txt 类型=doc")));

    server.enqueue(FakeChatServer::Reply::content(QStringLiteral("Nice files!")));
    const test::SkillsRun prose = runRename(provider, kRenameCliItems.dump());
    ASSERT_EQ(prose.status, 0);
    EXPECT_EQ(prose.out["error"]["case"], "responseDefect");

    const test::SkillsRun unconfigured = runRename({QStringLiteral("smart")}, kRenameCliItems.dump());
    ASSERT_EQ(unconfigured.status, 0);
    EXPECT_EQ(unconfigured.out["error"]["case"], "notConfigured");
}

TEST(RenameCommand, ResolveMeasuresNamesAgainstTheSpacesFilesOnDisk)
{
    test::TempDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("db.sqlite"));
    auto queue = DatabaseQueue::open(dbPath);
    DatabaseManager::migrator().migrate(*queue);
    test::SpaceBuilder builder(queue);
    const QString space = builder.createSpace(QStringLiteral("Desk"));
    QString a;
    QString b;
    QString c;
    builder.fileCard(space, dir.writeFile(QStringLiteral("files/a.txt"), "a"), 0, 0, &a);
    builder.fileCard(space, dir.writeFile(QStringLiteral("files/b.txt"), "b"), 0, 0, &b);
    builder.fileCard(space, dir.writeFile(QStringLiteral("files/c.txt"), "c"), 0, 0, &c);
    // This file gets no card, so a clash with it can only be found by looking in the folder.
    dir.writeFile(QStringLiteral("files/taken.txt"), "t");
    // On a case-sensitive file system this is a second file beside a.txt, so renaming a.txt to "A"
    // meets a name already in use.
    dir.writeFile(QStringLiteral("files/A.txt"), "another file");
    // Gives up this handle before the command opens the same database from its own process.
    queue.reset();

    // The new names carry no extension; it is taken from the old name. "taken" becomes taken.txt,
    // which exists, so the result is "taken 2.txt".
    const json entries = json::array({{{"fileRefId", a.toStdString()}, {"oldName", "a.txt"}, {"newName", "A"}},
                                      {{"fileRefId", b.toStdString()}, {"oldName", "b.txt"}, {"newName", "taken"}},
                                      {{"fileRefId", c.toStdString()}, {"oldName", "c.txt"}, {"newName", " .. "}}});
    const test::SkillsRun run = runRename(
        {QStringLiteral("resolve"), QStringLiteral("--db"), dbPath, QStringLiteral("--space"), space},
        entries.dump());
    ASSERT_EQ(run.status, 0) << run.out.dump();
    EXPECT_EQ(run.out["display"][a.toStdString()],
              json::parse(R"({"outcome":"willLand","finalName":"A 2.txt","avoidedCollision":true})"));
    EXPECT_EQ(run.out["display"][b.toStdString()],
              json::parse(R"({"outcome":"willLand","finalName":"taken 2.txt","avoidedCollision":true})"));
    EXPECT_EQ(run.out["display"][c.toStdString()], json::parse(R"({"outcome":"skipped"})"));
    // The skipped name is left out of the items to apply and is not listed as dropped either; only
    // its display entry tells of it.
    ASSERT_EQ(run.out["items"].size(), 2u);
    EXPECT_EQ(run.out["dropped"], json::array());
    // Resolving changes nothing on disk.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("files/a.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("files/A 2.txt"))));

    // Same database and entries as the run that succeeded, so the unknown space alone causes the
    // failure.
    EXPECT_NE(runRename({QStringLiteral("resolve"), QStringLiteral("--db"), dbPath,
                               QStringLiteral("--space"), QStringLiteral("NO-SUCH-SPACE")},
                              entries.dump())
                  .status,
              0);
}

} // namespace
} // namespace zelvo
