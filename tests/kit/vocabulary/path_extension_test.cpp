/*
 * Runs one table of paths through both splitting functions, so extension and base name are checked
 * against the same input.
 */
#include "kit/vocabulary/path_extension.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

struct PathPiecesCase
{
    const char *path;
    const char *extension;
    const char *baseName;
};

TEST(PathPieces, SplitAtTheLastDotOfTheLastComponent)
{
    // Dots in parent folders don't count: "/a/b.c/notes" has no extension. One trailing slash is
    // skipped, so "/a/b/folder.app/" gives "app" and "folder". A leading or final dot stays in the
    // base name.
    const PathPiecesCase cases[] = {
        {"archive.tar.gz", "gz", "archive.tar"},
        {".env", "", ".env"},
        {"a.", "", "a."},
        {"Makefile", "", "Makefile"},
        {"IMG_0001.CR2", "CR2", "IMG_0001"},
        {"/a/b.c/notes", "", "notes"},
        {"/a/b/report v2.docx", "docx", "report v2"},
        {"/a/b/folder.app/", "app", "folder"},
        {"..", "", ".."},
        {"方案 2024-03-05.png", "png", "方案 2024-03-05"},
        {"", "", ""},
    };
    for (const PathPiecesCase &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(pathExtension(path), QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(pathBaseName(path), QString::fromUtf8(c.baseName)) << c.path;
    }
}

} // namespace
} // namespace zelvo
