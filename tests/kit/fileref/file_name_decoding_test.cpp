// Entry names that are not valid UTF-8 cannot be carried as paths yet: the scans and the watcher count them and say
// so in the log, with the folder, instead of dropping them without a word.

#include "kit/fileref/file_name_decoding.h"
#include "kit/fileref/fs_events_watcher.h"
#include "kit/fileref/source_backfill_scan.h"

#include "tests/kit/fileref/batch_collector.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// One file name with the answer expected from it. Two of the tests append ".txt" to the bytes
// before creating the file.
struct NameCase
{
    const char *name;
    QByteArray bytes;
    // Decides the expected counts too: a decodable name must leave no warning and no count behind.
    bool decodable;
};

class FileNameDecodingTable : public ::testing::TestWithParam<NameCase>
{
};

/// Warnings logged while the object lives.
class WarningCapture
{
public:
    // The message handler is process-wide, so captures must end in the reverse order of their
    // start, or the wrong handler is put back.
    WarningCapture() { m_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    // Takes the lines out as it returns them, so a second call gives only what was logged in
    // between.
    QStringList lines()
    {
        std::lock_guard lock(mutex());
        return std::exchange(store(), {});
    }

private:
    // The handler is a plain function pointer with no object to reach, hence static storage. The
    // lock is needed because Qt calls the handler on whichever thread logs.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList s;
        return s;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Other message types are dropped, not passed to the previous handler, while a capture
        // lives.
        if (type != QtWarningMsg)
            return;
        std::lock_guard lock(mutex());
        store().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

/// Creates an empty file whose name is exactly these bytes.
void createNamed(const QString &folder, const QByteArray &name)
{
    // The name is joined as raw bytes. Going through QString would replace the invalid sequences
    // that the test needs on disk.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    // O_EXCL makes the open fail if the name already exists, so a success means that this call
    // made a new entry.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// Having a value is not enough: encoding it again must give back the same bytes, or the path would
// name another file.
TEST_P(FileNameDecodingTable, DecodesOnlyNamesThatRoundTrip)
{
    const std::optional<QString> decoded = FileNameDecoding::decode(GetParam().bytes);
    EXPECT_EQ(decoded.has_value(), GetParam().decodable);
    if (decoded)
        EXPECT_EQ(QFile::encodeName(*decoded), GetParam().bytes);
}

TEST_P(FileNameDecodingTable, TheScanCountsAndLogsWhatItCannotCarry)
{
    test::TempDir dir;
    dir.writeFile("plain.txt", "p");
    createNamed(dir.makeDir("sub"), GetParam().bytes + ".txt");
    // Starts after the files are made, so the lines counted below come from the scan.
    WarningCapture warnings;
    const SourceBackfillScan::Result result = SourceBackfillScan::scan({dir.path()}, {}, {}, {}, {}, 1000);
    // Two files exist, so an undecodable name leaves 2 - 1 = 1 new path and one warning, while a
    // decodable one leaves two paths and none.
    const int expected = GetParam().decodable ? 0 : 1;
    EXPECT_EQ(result.undecodableNames, expected);
    EXPECT_EQ(result.newPaths.size(), 2 - expected);
    EXPECT_TRUE(result.newPaths.contains(dir.filePath("plain.txt")));
    const QStringList lines = warnings.lines();
    EXPECT_EQ(lines.size(), expected) << lines.join('\n').toStdString();
    if (!lines.isEmpty()) {
        // The warning must name the folder that holds the entry, not the scanned root above it.
        EXPECT_TRUE(lines.front().contains(dir.filePath("sub"))) << lines.front().toStdString();
        EXPECT_TRUE(lines.front().contains("[SourceBackfillScan]")) << lines.front().toStdString();
    }
}

TEST_P(FileNameDecodingTable, TheWatcherCountsWhatItCannotReport)
{
    test::TempDir dir;
    test::BatchCollector<FSEventsWatcher::Event> collector;
    FSEventsWatcher watcher({dir.path()}, 0.0, false, collector.handler());
    // Started before the folder exists, so both the folder and the file in it appear while the
    // watcher is running.
    watcher.start();
    WarningCapture warnings;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    createNamed(dir.path() + "/sub", GetParam().bytes + ".txt");
    // The events are delivered in order: once the sentinel is in, the other name has been decoded or counted.
    const QString sentinel = dir.writeFile("sub/sentinel.txt", "s");
    ASSERT_TRUE(collector.waitFor([&](const std::vector<FSEventsWatcher::Event> &events) {
        return std::any_of(events.begin(), events.end(), [&](const auto &e) { return e.path == sentinel; });
    }));
    // Stopped before the count and the warnings are read, after the sentinel has shown that the
    // earlier name was handled.
    watcher.stop();
    const int expected = GetParam().decodable ? 0 : 1;
    // Seen once by the new folder's walk or by its creation event, or by both.
    if (expected == 0)
        EXPECT_EQ(watcher.undecodableNameCount(), 0);
    else
        EXPECT_GE(watcher.undecodableNameCount(), 1);
    const QStringList lines = warnings.lines();
    EXPECT_EQ(lines.isEmpty(), expected == 0) << lines.join('\n').toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(dir.filePath("sub")) && line.contains("[FSEventsWatcher]")) << line.toStdString();
}

// The invalid rows each break UTF-8 in a different way. In the literals the letter after an escape
// is never a hex digit, as C++ would read it into the escape: "\x80z" ends at the z, "\x80a" would
// not. The row names become part of the test names, so they must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameDecodingTable,
    ::testing::Values(NameCase{"Ascii", QByteArray("report"), true},
                      NameCase{"Chinese", QByteArray("\xe6\x8a\xa5\xe5\x91\x8a"), true},
                      NameCase{"Latin1Byte", QByteArray("r\xe9sum\xe9"), false},
                      NameCase{"LoneContinuationByte", QByteArray("a\x80z"), false},
                      NameCase{"OverlongSlash", QByteArray("a\xc0\xafz"), false},
                      NameCase{"TruncatedSequence", QByteArray("a\xe6\x8a"), false},
                      NameCase{"EncodedSurrogate", QByteArray("a\xed\xa0\x80z"), false}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return info.param.name; });

} // namespace
} // namespace zelvo
