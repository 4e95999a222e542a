#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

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

DockRowRun runDockRow(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("dock")} + args);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(process.readAllStandardError().toStdString(), nullptr, false)};
}

TEST(DockRowCommand, WaveAndBoard)
{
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
    EXPECT_EQ(resting.out, (json{{"slots", {{{"width", 44.0}, {"centerX", 22.0}}, {{"width", 2.0}, {"centerX", 53.0}}}},
                                 {"focusedIndex", nullptr},
                                 {"runWidth", 54.0}}));

    const DockRowRun board
        = runDockRow({QStringLiteral("board"), QStringLiteral("--pinned"), QStringLiteral("3"),
                      QStringLiteral("--dynamic"), QStringLiteral("2"), QStringLiteral("--overflow")});
    ASSERT_EQ(board.status, 0);
    EXPECT_EQ(board.out, (json{{"width", 322.0}}));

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
    ASSERT_EQ(english.out["texts"].size(), 19u);
    EXPECT_EQ(english.out["texts"][9],
              (json{{"key", "finderPinHelp"},
                    {"source", "从 Finder 拖入应用，固定到当前空间"},
                    {"text", "Drag apps in from the File Manager to pin them to this space"}}));
    const DockRowRun chinese
        = runDockRow({QStringLiteral("texts"), QStringLiteral("--language"), QStringLiteral("zh-Hans")});
    ASSERT_EQ(chinese.status, 0);
    EXPECT_EQ(chinese.out["texts"][9]["text"], "从文件管理器拖入应用，固定到当前空间");
    EXPECT_EQ(chinese.out["texts"][0]["text"], "工具坞");
}

} // namespace
} // namespace zelvo
