// The log of unsupported instructions: the file's bytes and modes, the 500-line bound, lines kept as they were, an
// unreadable log left alone, and appends from several threads landing one after another.

#include "kit/base/clock.h"
#include "kit/command_bar/unsupported_event_log.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace zelvo::test {
namespace {

// A fixed UTC instant with whole seconds, so the expected timestamps can be written out as literal
// bytes.
const QDateTime kEventLogStart = QDateTime::fromString(QStringLiteral("2025-03-01T08:30:00Z"), Qt::ISODate);

// A failed open is reported but does not stop the test; the read then yields empty bytes and the
// caller's comparison fails as well.
QByteArray eventLogRead(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

mode_t eventLogMode(const QString &path)
{
    struct stat info{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky, so comparing with 0600 or 0700 is exact.
    return info.st_mode & 07777;
}

struct EventLogFixture
{
    TempDir dir;
    // Two folder levels sit below the temporary folder, so the first append has parents to create.
    // Tests that need an earlier log make them with mkpath first.
    QString path = dir.filePath(QStringLiteral("data/nested/unsupported-events.jsonl"));
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kEventLogStart);
    // Must stay declared after path and clock, because members are initialised in declaration
    // order and this initialiser reads both. The lambda holds its own copy of the path.
    UnsupportedEventLog log{[path = path] { return std::optional<QString>(path); }, clock};

    // An append finishes through a future. Waiting here lets a test read the file straight
    // afterwards.
    void append(const QString &utterance, const QString &reason) { log.append(utterance, reason).waitForFinished(); }
};

TEST(UnsupportedEventLogTest, TheFirstEntryMakesAnOwnerOnlyFolderAndFileOfOneLine)
{
    EventLogFixture fixture;
    fixture.append(QStringLiteral("把照片发邮件"), QStringLiteral("不能发邮件"));
    EXPECT_EQ(eventLogRead(fixture.path),
              QByteArray(R"({"timestamp":"2025-03-01T08:30:00Z","utterance":"把照片发邮件","reason":"不能发邮件"})"
                         "\n"));
    EXPECT_EQ(eventLogMode(fixture.path), mode_t(0600));
    EXPECT_EQ(eventLogMode(QFileInfo(fixture.path).absolutePath()), mode_t(0700));
    // The upper of the two created folders must be closed to others as well, not just the one that
    // holds the log.
    EXPECT_EQ(eventLogMode(fixture.dir.filePath(QStringLiteral("data"))), mode_t(0700));
}

struct EscapeCase
{
    const char *utterance;
    const char *encoded;
};

TEST(UnsupportedEventLogTest, LinesAreCompactJsonWithEscapedText)
{
    const EscapeCase cases[] = {
        {"two\nlines\r\tand \"quotes\"", R"(two\nlines\r\tand \"quotes\")"},
        {"a/b\\c", R"(a\/b\\c)"},
        {"\x01\x1f\b\f", R"(\u0001\u001f\b\f)"},
        {"中文 é 🙂", "中文 é 🙂"},
    };
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.encoded);
        // The extra 999 milliseconds must be cut off, not rounded: the expected time stays
        // 08:30:00 and does not become 08:30:01.
        const QByteArray line = UnsupportedEventLog::encodeLine(kEventLogStart.addMSecs(999),
                                                                QString::fromUtf8(c.utterance), QStringLiteral("r/1"));
        // The slash in "r/1" comes out as \/ here, so the reason goes through the same escaping as
        // the utterance.
        EXPECT_EQ(line, QByteArray(R"({"timestamp":"2025-03-01T08:30:00Z","utterance":")") + c.encoded
                            + R"(","reason":"r\/1"})");
        // The log is split on line feeds, so a raw one inside an entry would turn it into two
        // lines. The encoded line also has no line feed of its own at the end.
        EXPECT_FALSE(line.contains('\n'));
    }
}

TEST(UnsupportedEventLogTest, TheNewestFiveHundredLinesAreKept)
{
    EventLogFixture fixture;
    QByteArray existing;
    for (int i = 0; i < 500; ++i)
        existing += "line " + QByteArray::number(i) + '\n';
    QDir().mkpath(QFileInfo(fixture.path).absolutePath());
    fixture.dir.writeFile(QStringLiteral("data/nested/unsupported-events.jsonl"), existing);
    // 08:30:00 plus 61 seconds gives the 08:31:01 expected below, which shows that the time is
    // taken from the clock at the append and not when the log was built.
    fixture.clock->advance(std::chrono::seconds(61));
    fixture.append(QStringLiteral("u"), QStringLiteral("r"));
    const QList<QByteArray> lines = UnsupportedEventLog::physicalLines(eventLogRead(fixture.path));
    // Stops the test here on a wrong count, since at(498) below would otherwise index out of
    // range.
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.first(), QByteArray("line 1"));
    EXPECT_EQ(lines.at(498), QByteArray("line 499"));
    EXPECT_EQ(lines.last(), QByteArray(R"({"timestamp":"2025-03-01T08:31:01Z","utterance":"u","reason":"r"})"));
}

struct ExistingCase
{
    const char *name;
    QByteArray before;
    QByteArray after;
};

TEST(UnsupportedEventLogTest, ExistingLinesSurviveAsTheyWere)
{
    const QByteArray entry = R"({"timestamp":"2025-03-01T08:30:00Z","utterance":"u","reason":"r"})";
    // Old content is compared byte for byte. In the second row "old" lacks its line feed, so one
    // has to be added before the entry or the two would run together; the third row shows that
    // lines are not parsed or tidied.
    const ExistingCase cases[] = {
        {"an empty file", "", entry + '\n'},
        {"no final line feed", "old", "old\n" + entry + '\n'},
        {"blank lines and garbage in the middle", "a\n\n{not json\n", "a\n\n{not json\n" + entry + '\n'},
    };
    for (const ExistingCase &c : cases) {
        SCOPED_TRACE(c.name);
        EventLogFixture fixture;
        QDir().mkpath(QFileInfo(fixture.path).absolutePath());
        fixture.dir.writeFile(QStringLiteral("data/nested/unsupported-events.jsonl"), c.before);
        // Starts the file as 0604, readable by others, so the 0600 checked after the append shows
        // that the mode of an existing log is tightened too.
        QFile::setPermissions(fixture.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        fixture.append(QStringLiteral("u"), QStringLiteral("r"));
        EXPECT_EQ(eventLogRead(fixture.path), c.after);
        EXPECT_EQ(eventLogMode(fixture.path), mode_t(0600));
    }
    // Blank lines count towards the bound.
    EXPECT_EQ(UnsupportedEventLog::physicalLines("a\n\nb\n").size(), 3);
    // A final line feed ends the last line and does not open an empty one, so this gives the same
    // three lines as the input above: "a", an empty one and "b".
    EXPECT_EQ(UnsupportedEventLog::physicalLines("a\n\nb").size(), 3);
    // No bytes means no lines, which is why an empty log gains just the entry, without a blank
    // line before it.
    EXPECT_TRUE(UnsupportedEventLog::physicalLines("").isEmpty());
}

TEST(UnsupportedEventLogTest, ALogThatCannotBeReadOrPlacedIsLeftAlone)
{
    EventLogFixture fixture;
    // Something that exists at the log's place but cannot be read as a file.
    QDir().mkpath(fixture.path);
    // The child keeps the folder from being empty and gives the test bytes to compare, so
    // replacing or emptying the folder would be noticed.
    fixture.dir.writeFile(QStringLiteral("data/nested/unsupported-events.jsonl/keep"), "kept");
    fixture.append(QStringLiteral("u"), QStringLiteral("r"));
    EXPECT_TRUE(QFileInfo(fixture.path).isDir());
    EXPECT_EQ(eventLogRead(fixture.path + QStringLiteral("/keep")), QByteArray("kept"));

    // No place for the log at all, and a folder that is a file: nothing is written, nothing fails.
    UnsupportedEventLog nowhere([] { return std::optional<QString>(); }, fixture.clock);
    // The future has to finish even when there is no path, or this wait would never return.
    nowhere.append(QStringLiteral("u"), QStringLiteral("r")).waitForFinished();
    // This regular file is used as the parent folder of the next log, so neither the folder nor
    // the log can be created there.
    const QString blocked = fixture.dir.writeFile(QStringLiteral("file"), "x");
    UnsupportedEventLog underAFile([blocked] { return std::optional<QString>(blocked + QStringLiteral("/log.jsonl")); },
                                   fixture.clock);
    underAFile.append(QStringLiteral("u"), QStringLiteral("r")).waitForFinished();
    EXPECT_EQ(eventLogRead(blocked), QByteArray("x"));
}

TEST(UnsupportedEventLogTest, AppendsFromSeveralThreadsLoseNoLine)
{
    EventLogFixture fixture;
    constexpr int perThread = 40;
    // One list per thread, so the pushes need no lock. The main thread reads the lists after both
    // threads have been waited for.
    std::vector<QFuture<void>> futures[2];
    std::unique_ptr<QThread> threads[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it. The fixture and the lists
        // are captured by reference and outlive the threads, which are joined below.
        threads[t].reset(QThread::create([&fixture, &futures, t] {
            for (int i = 0; i < perThread; ++i)
                futures[t].push_back(fixture.log.append(QStringLiteral("t%1-%2").arg(t).arg(i), QStringLiteral("r")));
        }));
        threads[t]->start();
    }
    // Joining comes first because it completes the lists of futures. It does not show that the
    // writes are done, hence the second loop over the futures.
    for (auto &thread : threads)
        thread->wait();
    for (auto &list : futures)
        for (QFuture<void> &future : list)
            future.waitForFinished();
    const QList<QByteArray> lines = UnsupportedEventLog::physicalLines(eventLogRead(fixture.path));
    // Two threads with 40 entries each make 80 lines, well under the 500-line bound, so a missing
    // line cannot be explained by trimming.
    ASSERT_EQ(lines.size(), 2 * perThread);
    for (int t = 0; t < 2; ++t) {
        // Each thread's entries keep their order.
        qsizetype previous = -1;
        for (int i = 0; i < perThread; ++i) {
            // The quotes are part of the search text: without them "t0-1" would also match "t0-10"
            // to "t0-19".
            const QByteArray needle = QStringLiteral("\"t%1-%2\"").arg(t).arg(i).toUtf8();
            qsizetype found = -1;
            for (qsizetype k = 0; k < lines.size(); ++k)
                if (lines[k].contains(needle))
                    found = k;
            ASSERT_GE(found, 0) << needle.constData();
            // Compares positions within one thread's entries, so lines of the other thread may lie
            // in between. Starting from -1 lets the first entry sit at index 0.
            EXPECT_GT(found, previous);
            previous = found;
        }
    }
}

} // namespace
} // namespace zelvo::test
