/*
 * Pins down how the path helpers treat links, dots, repeated slashes, tildes and empty text. Link
 * resolution runs against real files in a temporary folder and the tilde forms against a temporary
 * home. The other cases are mostly tables of input and expected text, run through one loop each.
 */
#include "kit/base/path_normalization.h"

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(NormalizePath, ResolvesLinksDotsAndDotDotOfExistingPaths)
{
    test::TempDir dir;
    const QString target = dir.writeFile("real/file.txt", "x");
    const QString folder = dir.makeDir("real/sub");
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));

    // Results are compared as text, so the paths that writeFile and makeDir return must themselves
    // be free of links.
    EXPECT_EQ(normalizePath(dir.filePath("link/file.txt")), target);
    EXPECT_EQ(normalizePath(dir.filePath("link/sub/../file.txt")), target);
    EXPECT_EQ(normalizePath(dir.filePath("real/./sub/")), folder);
    EXPECT_EQ(normalizePath(dir.path() + "//real///sub"), folder);
}

TEST(NormalizePath, LeavesUnresolvablePathsAloneExceptUnderVarWherePrivateVarExists)
{
    struct Case
    {
        const char *path;
        bool privateVar;
        const char *expected;
    };
    // The flag says whether /private/var is taken to exist, so both layouts are tested on one
    // machine. /variable shares the letters of /var but is another folder, so it stays as it is.
    const Case cases[] = {
        {"/var/zelvo-no-such-entry/x", false, "/var/zelvo-no-such-entry/x"},
        {"/var/zelvo-no-such-entry/x", true, "/private/var/zelvo-no-such-entry/x"},
        {"/tmp/zelvo-no-such-entry/x", true, "/tmp/zelvo-no-such-entry/x"},
        {"/variable/zelvo-no-such-entry", true, "/variable/zelvo-no-such-entry"},
        {"relative/zelvo-no-such-entry", true, "relative/zelvo-no-such-entry"},
        {"", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizePath(c.path, c.privateVar), c.expected) << c.path << " " << c.privateVar;
}

TEST(NormalizePath, RefusesToResolveTextWithAnEmbeddedNul)
{
    test::TempDir dir;
    dir.writeFile("a", "x");
    // Cut at the NUL the text would name an existing file; it must not resolve to it.
    const QString withNul = dir.filePath("a") + QChar(u'\0') + "/../../etc";
    // The text must come back whole, with the NUL and the tail after it.
    EXPECT_EQ(normalizePath(withNul, false), withNul);
}

TEST(IsUnderAnyDirectory, IsAPlainPrefixTestOnFolderBoundaries)
{
    struct Case
    {
        const char *path;
        QSet<QString> dirs;
        bool under;
    };
    // A folder is not under itself, /ab is not under /a, and case counts. Nothing is resolved:
    // /a/../b counts as under /a although it names /b, so a caller that means real locations has
    // to normalize first.
    const Case cases[] = {
        {"/a/b", {"/a/"}, true},   {"/a/b", {"/a"}, true},          {"/a/b", {"/a/b"}, false},
        {"/ab", {"/a"}, false},    {"/a/b", {}, false},             {"/a/b/c", {"/x", "/a/b"}, true},
        {"/A/b", {"/a"}, false},   {"/a/../b", {"/a"}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isUnderAnyDirectory(c.path, c.dirs), c.under) << c.path;
}

TEST(PathTextForms, TildeStandardizeAndAbbreviate)
{
    // Has to exist before the calls below, which expect ~ to stand for this home.
    test::TemporaryHome home;
    const QString h = home.home();

    EXPECT_EQ(expandTilde("~"), h);
    EXPECT_EQ(expandTilde("~/Projects/"), h + "/Projects/");
    // A tilde counts only at the start of the text, and an unknown user's name is left as written.
    EXPECT_EQ(expandTilde("/a/~/b"), "/a/~/b");
    EXPECT_EQ(expandTilde("~zelvo-no-such-user/x"), "~zelvo-no-such-user/x");
    // Holds where the root account's home is /root.
    EXPECT_EQ(expandTilde("~root/x"), "/root/x");

    struct Case
    {
        QString input;
        QString standardized;
    };
    // An absolute path loses its .. parts, and at the root they have nothing to remove, so /../a
    // becomes /a. A relative path keeps them: a/../b stays, while its single dots and extra
    // slashes still go.
    const std::vector<Case> cases = {
        {"~/Projects/", h + "/Projects"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../a", "/a"},
        {"/", "/"},
        {"a/./b//", "a/b"},
        {"a/../b", "a/../b"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(standardizePath(c.input), c.standardized) << c.input.toStdString();

    EXPECT_EQ(abbreviateWithTilde(h + "/Projects"), "~/Projects");
    EXPECT_EQ(abbreviateWithTilde(h), "~");
    // The home's text followed by more letters is a different folder, so it is not shortened.
    EXPECT_EQ(abbreviateWithTilde(h + "x"), h + "x");
    EXPECT_EQ(abbreviateWithTilde("/srv"), "/srv");
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

TEST(LastPathComponent, IgnoresTrailingSeparatorsAndKeepsTheRoot)
{
    // Trailing slashes are dropped before the last name is taken, so /a/b// gives b. Text made
    // only of slashes gives one slash, and empty text stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b/report.pdf", "report.pdf"},
        {"/a/b/folder/", "folder"},
        {"/a/b//", "b"},
        {"/", "/"},
        {"///", "/"},
        {"name", "name"},
        {"", ""},
        {"/top", "top"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(lastPathComponent(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

} // namespace
} // namespace zelvo
