/*
 * Checks the fault-injecting file system against a real temporary folder. A call that matches a
 * fault returns the chosen errno; the others do their work on disk and return its result. Each
 * test sets its faults first, then compares return values with what lies on disk.
 */
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zelvo {
namespace {

using test::pathExists;
using test::readAll;
using test::TempDir;
using Call = FileSystem::Call;

TEST(FaultInjectingFileSystem, FailsTheNthMatchingCallOnlyAndCountsEveryCall)
{
    TempDir dir;
    FaultInjectingFileSystem fs;
    // The 2 counts only calls whose path the filter accepts: "ax" is the first, "b" is passed
    // over, "cx" is the second and fails, "dx" is the third and succeeds.
    fs.failCall(Call::MakeDirectory, ENOSPC, 2, [](const QString &path) { return path.endsWith(QStringLiteral("x")); });
    QStringList seen;
    fs.afterCall = [&](Call, const QString &path, int result) {
        seen.append(QFileInfo(path).fileName() + QLatin1Char('=') + QString::number(result));
    };

    EXPECT_EQ(fs.makeDirectory(dir.filePath(QStringLiteral("ax"))), 0);
    EXPECT_EQ(fs.makeDirectory(dir.filePath(QStringLiteral("b"))), 0);
    EXPECT_EQ(fs.makeDirectory(dir.filePath(QStringLiteral("cx"))), ENOSPC);
    EXPECT_EQ(fs.makeDirectory(dir.filePath(QStringLiteral("dx"))), 0);

    EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("cx"))));
    EXPECT_TRUE(pathExists(dir.filePath(QStringLiteral("dx"))));
    // The hook hears of the failed call too, with the injected errno as its result.
    EXPECT_EQ(seen, (QStringList{"ax=0", "b=0", QStringLiteral("cx=%1").arg(ENOSPC), "dx=0"}));
    EXPECT_EQ(fs.callCount(Call::MakeDirectory), 4);
    EXPECT_EQ(fs.changingCallCount(), 4);
    FileIdentity identity;
    // A stat changes nothing on disk, so the count below stays at 4.
    EXPECT_EQ(fs.stat(dir.filePath(QStringLiteral("ax")), &identity), 0);
    EXPECT_EQ(fs.changingCallCount(), 4);
}

TEST(FaultInjectingFileSystem, EveryCallFaultAndPartialCopy)
{
    TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("source"), "0123456789");
    FaultInjectingFileSystem fs;
    FaultInjectingFileSystem::Fault partial;
    partial.call = Call::CopyFile;
    partial.errorCode = EIO;
    // Zero means every matching call fails, not one chosen by number.
    partial.onCall = 0;
    // The failing copy leaves the first half of its data at the target: 5 of 10 bytes.
    partial.afterPartialCopy = true;
    fs.addFault(partial);

    EXPECT_EQ(fs.copyFile(source, dir.filePath(QStringLiteral("one"))), EIO);
    EXPECT_EQ(fs.copyFile(source, dir.filePath(QStringLiteral("two"))), EIO);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("one"))), "01234");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("two"))), "01234");

    fs.clearFaults();
    EXPECT_EQ(fs.copyFile(source, dir.filePath(QStringLiteral("three"))), 0);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("three"))), "0123456789");
    // No fault is set now: the refusal comes from "three" already being there.
    EXPECT_EQ(fs.copyFile(source, dir.filePath(QStringLiteral("three"))), EEXIST);
}

} // namespace
} // namespace zelvo
