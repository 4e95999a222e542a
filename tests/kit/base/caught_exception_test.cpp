/*
 * Checks how a caught exception becomes text and a log line, and that an Error's what() is its
 * message in UTF-8. The describing and logging functions are not handed the exception: they are
 * called inside a catch (...) block and have to find the one being handled, so they only make
 * sense there. The logging test collects Qt's messages in the file-level list captured, which it
 * clears first and reads at the end.
 */
#include "kit/base/caught_exception.h"
#include "kit/base/error.h"
#include "kit/base/log.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvo {
namespace {

class SampleError : public Error
{
public:
    explicit SampleError(const QString &message) : Error(message) {}
};

QStringList captured;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    captured.append(QString::fromLatin1(context.category) + u' ' + message);
}

TEST(CaughtException, DescribesWhateverWasThrown)
{
    struct Case
    {
        std::function<void()> thrower;
        QString description;
    };
    const Case cases[] = {
        {[] { throw SampleError(QStringLiteral("über das Netz")); }, QStringLiteral("über das Netz")},
        {[] { throw std::runtime_error("plain"); }, QStringLiteral("plain")},
        {[] { throw 42; }, QStringLiteral("an exception of an unknown type")},
    };
    for (const Case &c : cases) {
        try {
            c.thrower();
        } catch (...) {
            EXPECT_EQ(describeCaughtException(), c.description);
        }
    }
}

TEST(CaughtException, LogsWithTheSourceTag)
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    try {
        throw SampleError(QStringLiteral("disk gone"));
    } catch (...) {
        logCaughtException(lcFileRefs(), "FileRefStore", QStringLiteral("refresh of R1 failed"));
    }
    // Put back before the ASSERT below, which leaves the test when it fails and would otherwise
    // leave capture installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first(), QStringLiteral("ai.zelvo.app.file-refs [FileRefStore] refresh of R1 failed: disk gone"));
}

TEST(Error, WhatIsTheUtf8Message)
{
    const SampleError error(QStringLiteral("回收站不可用"));
    EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("回收站不可用"));
    const std::exception &base = error;
    EXPECT_STREQ(base.what(), error.what());
}

} // namespace
} // namespace zelvo
