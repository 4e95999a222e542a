// `kitctl render` run as a process over snapshot files with associations, a relation cluster and selection, in
// light and dark, against reviewed images in golden/: the edges, peers, cluster and selection looks as a real view
// and its controller draw them. Cards carry no titles, so the images do not depend on the fonts installed. Set
// ZELVO_UPDATE_GOLDEN=1 to rewrite the images after a deliberate change, and look at them before committing.

#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

QString golden(const QString &name)
{
    return test::sourceFilePath(QStringLiteral("tests/tools/kitctl/golden/") + name);
}

/// Renders with kitctl; the image, or a failure with kitctl's report.
QImage render(const test::TempDir &home, const QString &input, const QString &appearance, const QStringList &extra = {})
{
    const QString out = home.filePath(QStringLiteral("out-%1.png").arg(appearance));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    process.setProcessEnvironment(environment);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("render"), QStringLiteral("--snapshot"), input,
                                                  QStringLiteral("--size"), QStringLiteral("960x600"),
                                                  QStringLiteral("--scale"), QStringLiteral("1"),
                                                  QStringLiteral("--appearance"), appearance, QStringLiteral("-o"), out}
                                          + extra);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QImage(out).convertToFormat(QImage::Format_ARGB32);
}

TEST(KitctlRenderGolden, EdgesClustersAndSelectionMatchTheReviewedImages)
{
    // A selected card with its manual edge, far-end peer and duplicate cluster; a hovered card with its edge and
    // port; a selected association between two unfocused cards; an edge between unfocused cards stays hidden.
    // Then a selected group with every association shown.
    test::TempDir home;
    for (const QString base : {QStringLiteral("render_edges_selection"), QStringLiteral("render_group_all_edges")}) {
        for (const QString appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE((base + u' ' + appearance).toStdString());
            EXPECT_TRUE(test::matchesGoldenImage(render(home, golden(base + QStringLiteral(".input.json")), appearance),
                                                 golden(base + u'.' + appearance + QStringLiteral(".png"))));
        }
    }
}

TEST(KitctlRenderGolden, CommandLineSelectionDrawsAsTheFileSays)
{
    // The same scene with its pointer state taken from the options instead of the file's "render" member.
    test::TempDir home;
    QFile file(golden(QStringLiteral("render_edges_selection.input.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    json input = json::parse(file.readAll().toStdString());
    input.erase("render");
    const QString bare = home.filePath(QStringLiteral("bare.json"));
    QFile out(bare);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(input.dump()));
    out.close();
    if (test::rewritingGoldenImages())
        GTEST_SKIP() << "the images are rewritten by the other test";
    EXPECT_TRUE(test::matchesGoldenImage(
        render(home, bare, QStringLiteral("light"),
               {QStringLiteral("--select"), QStringLiteral("a"), QStringLiteral("--hover"), QStringLiteral("c"),
                QStringLiteral("--select-association"), QStringLiteral("A3")}),
        golden(QStringLiteral("render_edges_selection.light.png"))));
}

} // namespace
} // namespace zelvo
