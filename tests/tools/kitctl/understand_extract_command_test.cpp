// `kitctl understand extract|present|derive` run as a process: a file's text as understanding reads it, the text
// shown for a stored error, and the display state of a file's understanding.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Keeps only the exit code and the parsed output. Output that is not JSON becomes a discarded
// value instead of an exception, so a run that is expected to fail can still be judged by its
// status.
struct UnderstandRun
{
    int status = -1;
    json out;
};

UnderstandRun runUnderstand(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("understand")} + args);
    // A child that never started also makes this wait return false, so one check covers both a
    // failed start and a run longer than two minutes.
    EXPECT_TRUE(process.waitForFinished(120000)) << args.join(u' ').toStdString();
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false)};
}

TEST(UnderstandExtractCommand, ExtractsTextByTypeAndWritesTheVisionPicture)
{
    test::TempDir dir;
    const QString notes = dir.writeFile(QStringLiteral("notes.md"), "# 会议纪要\n");
    const UnderstandRun doc = runUnderstand({QStringLiteral("extract"), notes, QStringLiteral("--type"),
                                             QStringLiteral("doc")});
    ASSERT_EQ(doc.status, 0);
    EXPECT_EQ(doc.out["text"], "# 会议纪要\n");
    // Counts characters and not bytes: #, a space, four Chinese characters and the newline make 7,
    // while the UTF-8 text has 15 bytes.
    EXPECT_EQ(doc.out["characters"], 7);

    // A type without text to extract is a success with null text, not an error.
    const UnderstandRun other = runUnderstand({QStringLiteral("extract"), notes, QStringLiteral("--type"),
                                               QStringLiteral("other")});
    ASSERT_EQ(other.status, 0);
    EXPECT_TRUE(other.out["text"].is_null());

    QImage picture(1600, 400, QImage::Format_RGB32);
    // A new QImage has uninitialized pixels. Filling it makes the picture truly blank, which is
    // why null text can be expected below.
    picture.fill(Qt::white);
    const QString image = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(picture.save(image, "PNG"));
    const QString jpeg = dir.filePath(QStringLiteral("sent.jpg"));
    const UnderstandRun vision = runUnderstand({QStringLiteral("extract"), image, QStringLiteral("--type"),
                                                QStringLiteral("image"), QStringLiteral("--vision-jpeg"), jpeg});
    ASSERT_EQ(vision.status, 0);
    EXPECT_TRUE(vision.out["text"].is_null());
    EXPECT_GT(vision.out["visionJpegBytes"].get<int>(), 0);
    // The longer side is reduced to 1024 and the other follows in proportion: 1600 × 0.64 = 1024
    // and 400 × 0.64 = 256. Loading the file also proves that the command wrote it, since the test
    // only chose its path.
    EXPECT_EQ(QImage(jpeg).size(), QSize(1024, 256));

    EXPECT_NE(runUnderstand({QStringLiteral("extract"), notes, QStringLiteral("--type"), QStringLiteral("pdf")}).status,
              0);
    // The type is not guessed from the .md extension; leaving it out is an error.
    EXPECT_NE(runUnderstand({QStringLiteral("extract"), notes}).status, 0);
}

TEST(UnderstandExtractCommand, PresentsStoredErrorsAndDerivesDisplayStates)
{
    const UnderstandRun english = runUnderstand({QStringLiteral("present"), QStringLiteral("理解失败：HTTP 429 / tenant A"),
                                                 QStringLiteral("--localization"), QStringLiteral("en")});
    ASSERT_EQ(english.status, 0);
    // Only the known prefix is translated. The detail after it, here the HTTP status and the
    // tenant, is passed through as stored.
    EXPECT_EQ(english.out["shown"], "Understanding failed: HTTP 429 / tenant A");
    const UnderstandRun chinese = runUnderstand({QStringLiteral("present"), QStringLiteral("理解为空：模型返回空响应"),
                                                 QStringLiteral("--localization"), QStringLiteral("zh-Hans")});
    EXPECT_EQ(chinese.out["shown"], "理解为空：模型返回空响应");
    // A localization other than the supported ones is refused and does not fall back to a default.
    EXPECT_NE(runUnderstand({QStringLiteral("present"), QStringLiteral("x"), QStringLiteral("--localization"),
                             QStringLiteral("fr")})
                  .status,
              0);

    // The rows show which input decides. An active run wins even when a purpose is stored. A
    // purpose that is present but empty still counts as understood. An error of nothing but white
    // space counts as no error, so the state is "notUnderstood", while one with text gives
    // "failed".
    const struct
    {
        QStringList args;
        const char *state;
    } cases[] = {
        {{QStringLiteral("--active"), QStringLiteral("true"), QStringLiteral("--purpose"), QStringLiteral("合同")},
         "inProgress"},
        {{QStringLiteral("--active"), QStringLiteral("false"), QStringLiteral("--purpose"), QString()}, "understood"},
        {{QStringLiteral("--active"), QStringLiteral("false"), QStringLiteral("--error"), QStringLiteral(" \n")},
         "notUnderstood"},
        {{QStringLiteral("--active"), QStringLiteral("false"), QStringLiteral("--error"),
          QStringLiteral(" 理解失败：x\n")},
         "failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        const UnderstandRun run = runUnderstand(QStringList{QStringLiteral("derive")} + c.args);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.out["state"], c.state);
    }
    const UnderstandRun failed = runUnderstand({QStringLiteral("derive"), QStringLiteral("--active"),
                                                QStringLiteral("false"), QStringLiteral("--error"),
                                                QStringLiteral(" 理解失败：x\n")});
    // The message shown is the stored error without its surrounding white space.
    EXPECT_EQ(failed.out["message"], "理解失败：x");
    // The flag takes true or false; another word is refused and not read as false.
    EXPECT_NE(runUnderstand({QStringLiteral("derive"), QStringLiteral("--active"), QStringLiteral("maybe")}).status, 0);
}

} // namespace
} // namespace zelvo
