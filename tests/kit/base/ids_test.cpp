/*
 * Checks the form, order and uniqueness of the text that newIdentifier() returns. One thread
 * covers the form and the order, four at once cover uniqueness, and no test relies on another
 * having run.
 */
#include "kit/base/ids.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zelvo {
namespace {

TEST(NewIdentifier, IsAnUpperCaseUuidText)
{
    // The 7 is the UUID version digit, and 8, 9, A or B are the digits whose top two bits are the
    // standard variant, 10.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-7[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    for (int i = 0; i < 100; ++i) {
        const QString id = newIdentifier();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        const QUuid parsed = QUuid::fromString(id);
        EXPECT_FALSE(parsed.isNull());
        EXPECT_EQ(parsed.toString(QUuid::WithoutBraces).toUpper(), id);
    }
}

// Keys made one after another land one after another in the indexes; more ids than fit in one millisecond's
// counter must keep that order too.
TEST(NewIdentifier, IdsOfOneThreadSortInTheOrderMade)
{
    QString previous = newIdentifier();
    for (int i = 0; i < 20000; ++i) {
        const QString next = newIdentifier();
        // Upper-case hex text sorts as its number does, since '9' comes before 'A'.
        ASSERT_LT(previous, next) << i;
        previous = next;
    }
}

TEST(NewIdentifier, ThreadsMakingIdsAtOnceNeverCollide)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<std::vector<QString>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            // Each thread fills its own inner vector, and the outer one is never resized, so no
            // lock is needed.
            made[size_t(t)].reserve(kEach);
            for (int i = 0; i < kEach; ++i)
                made[size_t(t)].push_back(newIdentifier());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> all;
    for (const auto &ids : made)
        for (const QString &id : ids)
            all.insert(id);
    // A set keeps equal ids once: one collision among the 80000 would leave 79999.
    EXPECT_EQ(all.size(), kThreads * kEach);
}

} // namespace
} // namespace zelvo
