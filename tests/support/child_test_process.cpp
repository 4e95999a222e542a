/*
 * Starts the running test executable once more as a child process, limited by a filter to the
 * named test.
 */
#include "tests/support/child_test_process.h"

#include <QCoreApplication>
#include <QStringList>

namespace zelvo::test {

void startTestInChild(QProcess &child, const QString &test, QProcessEnvironment environment)
{
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.remove(QStringLiteral("GTEST_SHARD_STATUS_FILE"));
    child.setProcessEnvironment(environment);
    // A matching filter alone does not run a disabled test, hence the second flag.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
}

} // namespace zelvo::test
