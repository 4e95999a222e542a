/*
 * Drives the `kitctl dock` subcommands that take their input as arguments: the row geometry, the
 * interface texts, the classification of dragged files and the icon of a file type. One helper
 * starts the process, waits for it and parses both output streams. The drag test builds its own
 * small tree of folders and desktop files and passes an environment that points the program at it;
 * the other tests need no files.
 */
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

struct DockRowRun
{
    int status = -1;
    json out;
    json error;
};

// Both streams are parsed without exceptions, so output that is not JSON reaches the expectations
// as a discarded value.
DockRowRun runDockRow(const QStringList &args, const QProcessEnvironment &environment = {})
{
    QProcess process;
    // An empty environment means the default: nothing is set, and the process inherits the one of
    // the test.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("dock")} + args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

TEST(DockRowCommand, WaveAndBoard)
{
    // At rest, icons of 44 with gaps of 8 have their centers at 22, 74 and 126 and fill 148, so a
    // pointer at 74 is on the middle one. Magnified, the outer icons are 50.513 wide and the run
    // 173.027, which leaves 56 for the middle one. The extra 25.027 spreads evenly to both sides,
    // so the run starts at -12.513 and the last center is 50.513 + 8 + 56 + 8 + 25.257 - 12.513 =
    // 135.257.
    const DockRowRun wave = runDockRow({QStringLiteral("wave"), QStringLiteral("--specs"),
                                        QStringLiteral("icon:44,icon:44,icon:44"), QStringLiteral("--pointer"),
                                        QStringLiteral("74")});
    ASSERT_EQ(wave.status, 0);
    ASSERT_EQ(wave.out["slots"].size(), 3u);
    EXPECT_NEAR(wave.out["slots"][0]["width"].get<double>(), 50.513, 1e-3);
    EXPECT_NEAR(wave.out["slots"][2]["centerX"].get<double>(), 135.257, 1e-3);
    EXPECT_NEAR(wave.out["runWidth"].get<double>(), 173.027, 1e-3);
    EXPECT_EQ(wave.out["focusedIndex"], 1);

    const DockRowRun resting = runDockRow({QStringLiteral("wave"), QStringLiteral("--specs"),
                                           QStringLiteral("icon:44,fixed:2")});
    ASSERT_EQ(resting.status, 0);
    // Without a pointer nothing is magnified or focused. The gap shows in the numbers: 44 + 8 + 2
    // = 54, and the second slot, which starts at 52, has its center at 53.
    EXPECT_EQ(resting.out, (json{{"slots", {{{"width", 44.0}, {"centerX", 22.0}}, {{"width", 2.0}, {"centerX", 53.0}}}},
                                 {"focusedIndex", nullptr},
                                 {"runWidth", 54.0}}));

    const DockRowRun board
        = runDockRow({QStringLiteral("board"), QStringLiteral("--pinned"), QStringLiteral("3"),
                      QStringLiteral("--dynamic"), QStringLiteral("2"), QStringLiteral("--overflow")});
    ASSERT_EQ(board.status, 0);
    EXPECT_EQ(board.out, (json{{"width", 322.0}}));

    // `bar` is not a known kind of slot, unlike `icon` and `fixed`, so the whole command is
    // refused.
    const DockRowRun refused
        = runDockRow({QStringLiteral("wave"), QStringLiteral("--specs"), QStringLiteral("bar:44")});
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(refused.error.contains("error")) << refused.error.dump();
}

TEST(DockRowCommand, TextsInEitherLanguage)
{
    const DockRowRun english
        = runDockRow({QStringLiteral("texts"), QStringLiteral("--language"), QStringLiteral("en")});
    ASSERT_EQ(english.status, 0);
    // The count and the fixed index 9 tie the test to the order of the list: a text added or moved
    // has to be followed up here.
    ASSERT_EQ(english.out["texts"].size(), 19u);
    EXPECT_EQ(english.out["texts"][9],
              (json{{"key", "finderPinHelp"},
                    {"source", "从 Finder 拖入应用，固定到当前空间"},
                    {"text", "Drag apps in from the File Manager to pin them to this space"}}));
    const DockRowRun chinese
        = runDockRow({QStringLiteral("texts"), QStringLiteral("--language"), QStringLiteral("zh-Hans")});
    ASSERT_EQ(chinese.status, 0);
    // The text differs from its source even in Chinese, because the mention of Finder is replaced
    // by the file manager.
    EXPECT_EQ(chinese.out["texts"][9]["text"], "从文件管理器拖入应用，固定到当前空间");
    EXPECT_EQ(chinese.out["texts"][0]["text"], "工具坞");
}

TEST(DockRowCommand, ClassifiesDragsOfPathsAndUriLists)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("A")) && dir.mkpath(QStringLiteral("B"))
                && dir.mkpath(QStringLiteral("data/applications")));
    // The three files have the same content, so it cannot be what tells them apart. editor.desktop
    // counts as an application because it lies in an applications directory, and stray.desktop,
    // outside of one, is a loose file.
    for (const QString &name : {QStringLiteral("notes.txt"), QStringLiteral("data/applications/editor.desktop"),
                                QStringLiteral("stray.desktop")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n");
    }
    // Starts from the environment of the test so that the process keeps what it needs to run. The
    // data home then leads to the tree above and the data directories to a path that does not
    // exist, which keeps applications installed on the machine out of the result.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), dir.filePath(QStringLiteral("none")));
    // Turns names relative to the temporary tree into full paths and runs the command in the
    // prepared environment.
    const auto classify = [&](const QStringList &paths) {
        QStringList args{QStringLiteral("classify")};
        for (const QString &path : paths)
            args.append(path.startsWith(u'-') ? path : dir.filePath(path));
        return runDockRow(args, environment);
    };

    // The payload depends on the drag as a whole: a single application among folders makes it
    // mixed, and a single path that does not exist makes all of it unreadable. An empty drag is
    // unreadable as well.
    const struct
    {
        QStringList paths;
        const char *payload;
    } cases[] = {
        {{QStringLiteral("A"), QStringLiteral("B")}, "foldersOnly"},
        {{QStringLiteral("A"), QStringLiteral("notes.txt")}, "nonApplicationWithLooseFile"},
        {{QStringLiteral("data/applications/editor.desktop")}, "applications"},
        {{QStringLiteral("A"), QStringLiteral("data/applications/editor.desktop")}, "mixedWithApplication"},
        {{QStringLiteral("stray.desktop")}, "nonApplicationWithLooseFile"},
        {{QStringLiteral("A"), QStringLiteral("gone")}, "unreadable"},
        {{}, "unreadable"},
    };
    for (const auto &c : cases) {
        const DockRowRun run = classify(c.paths);
        ASSERT_EQ(run.status, 0) << c.paths.join(u' ').toStdString();
        EXPECT_EQ(run.out["payload"], c.payload) << c.paths.join(u' ').toStdString();
        // The missing path is counted too: the drag of `A` and `gone` is unreadable but still
        // lists two URLs.
        EXPECT_EQ(run.out["urls"].size(), std::size_t(c.paths.size())) << c.paths.join(u' ').toStdString();
    }
    EXPECT_EQ(classify({QStringLiteral("A")}).out["urls"][0],
              QUrl::fromLocalFile(dir.filePath(QStringLiteral("A"))).toString(QUrl::FullyEncoded).toStdString());

    // A list with an entry that is no file: two file URLs for three items.
    const QString list = dir.filePath(QStringLiteral("drag.uri"));
    QFile listFile(list);
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    // Lines end in CR LF, as the text/uri-list format prescribes.
    listFile.write(QUrl::fromLocalFile(dir.filePath(QStringLiteral("A"))).toEncoded() + "\r\n"
                   + QUrl::fromLocalFile(dir.filePath(QStringLiteral("B"))).toEncoded()
                   + "\r\nhttps://example.com/c\r\n");
    // Closing flushes the buffer; the command opens the file by name and could otherwise find it
    // empty or incomplete.
    listFile.close();
    const DockRowRun mixed = runDockRow({QStringLiteral("classify"), QStringLiteral("--uri-list"), list});
    ASSERT_EQ(mixed.status, 0);
    // The two folders alone would be `foldersOnly`. The web address drops out of the URLs, but its
    // place in the list still makes the drag unreadable.
    EXPECT_EQ(mixed.out["payload"], "unreadable");
    EXPECT_EQ(mixed.out["urls"].size(), 2u);

    // The option stands for the whole drag, so a further path beside it is refused.
    const DockRowRun both = runDockRow({QStringLiteral("classify"), QStringLiteral("--uri-list"), list, list});
    EXPECT_NE(both.status, 0);
    EXPECT_TRUE(both.error.contains("error")) << both.error.dump();
    // A list file that cannot be found is an error of the command itself, whereas a dragged path
    // that cannot be found is a normal result with status 0.
    const DockRowRun missing = runDockRow(
        {QStringLiteral("classify"), QStringLiteral("--uri-list"), dir.filePath(QStringLiteral("none.uri"))});
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(missing.error.contains("error")) << missing.error.dump();
}

TEST(DockRowCommand, IconOfAFileType)
{
    // No such file exists, so the type must come from the name alone, and the capital letters of
    // the extension must not matter. The icon name is the MIME type with its slash turned into a
    // hyphen.
    const DockRowRun pdf = runDockRow({QStringLiteral("icon"), QStringLiteral("/nowhere/Report.PDF")});
    ASSERT_EQ(pdf.status, 0);
    EXPECT_EQ(pdf.out["mime"], "application/pdf");
    EXPECT_EQ(pdf.out["icon"], "application-pdf");
    // An extension that no type claims falls back to the general binary type instead of failing.
    const DockRowRun unknown = runDockRow({QStringLiteral("icon"), QStringLiteral("/nowhere/blob.zzqvunknown")});
    ASSERT_EQ(unknown.status, 0);
    EXPECT_EQ(unknown.out, (json{{"mime", "application/octet-stream"}, {"icon", "application-octet-stream"}}));
    EXPECT_NE(runDockRow({QStringLiteral("icon")}).status, 0);
}

} // namespace
} // namespace zelvo
