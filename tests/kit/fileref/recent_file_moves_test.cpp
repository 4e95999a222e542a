/*
 * Checks that an old path can be followed to where its file is now, through a chain of recorded
 * moves of the file or of folders above it. Moves apply in the order recorded and drop out once
 * their lifetime has passed.
 */
#include "kit/fileref/recent_file_moves.h"

#include "kit/base/clock.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

std::string text(const std::optional<QString> &path)
{
    return path ? path->toStdString() : "(none)";
}

TEST(RecentFileMoves, FollowsMovesOfTheItemAndOfFoldersAboveItInOrder)
{
    RecentFileMoves moves(std::make_shared<ManualClock>());
    // The first case goes through all three steps: /w/sub/a.txt, then /w/renamed/a.txt, then
    // /w/renamed/b.txt.
    moves.record("/w/a.txt", "/w/sub/a.txt");
    moves.record("/w/sub", "/w/renamed");
    moves.record("/w/renamed/a.txt", "/w/renamed/b.txt");
    moves.record("/w/other", "/x/other");

    const struct
    {
        const char *oldPath;
        const char *expected;
    } cases[] = {
        {"/w/a.txt", "/w/renamed/b.txt"},
        {"/w/sub/c.txt", "/w/renamed/c.txt"},
        {"/w/sub/deep/d.txt", "/w/renamed/deep/d.txt"},
        {"/w/other/e.txt", "/x/other/e.txt"},
        {"/w/subway/f.txt", "(none)"}, // shares only a name prefix with the moved folder
        {"/w/untouched.txt", "(none)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(moves.currentPath(QString::fromLatin1(c.oldPath))), c.expected) << c.oldPath;
}

TEST(RecentFileMoves, ForgetsMovesWhenTheyExpire)
{
    auto clock = std::make_shared<ManualClock>();
    RecentFileMoves moves(clock, 1000ms);
    moves.record("/w/a.txt", "/w/b.txt");
    clock->advance(500ms);
    moves.record("/w/b.txt", "/w/c.txt");
    EXPECT_EQ(text(moves.currentPath("/w/a.txt")), "/w/c.txt");
    // At 1100 ms only the second move, 600 ms old, is left. It starts at b.txt, so nothing leads
    // on from a.txt any more.
    clock->advance(600ms); // the first move has expired
    EXPECT_EQ(text(moves.currentPath("/w/a.txt")), "(none)");
    EXPECT_EQ(text(moves.currentPath("/w/b.txt")), "/w/c.txt");
}

} // namespace
} // namespace zelvo
