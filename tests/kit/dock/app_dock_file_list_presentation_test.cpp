/*
 * Checks the file entries a dock menu shows for a list of file reference ids. Ids are looked up in
 * a table of records, unusable or repeated ones are dropped, and the rest are sorted by name.
 * Files with the same name get as many parent folders added as it takes to tell them apart. The
 * naming rules run as one parameterized test over a table of cases.
 */
#include "kit/dock/app_dock_file_list_presentation.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using DockRefStatus = FileRefRecord::Status;

// Keys each record by its id; a later row with the same id would replace the earlier one.
QHash<QString, FileRefRecord> dockRefs(const QList<std::tuple<QString, QString, DockRefStatus>> &rows)
{
    QHash<QString, FileRefRecord> refs;
    for (const auto &[id, path, status] : rows) {
        FileRefRecord record;
        record.id = id;
        record.currentPath = path;
        record.status = status;
        refs.insert(id, record);
    }
    return refs;
}

// Joins id and shown name, as in "a=a.txt", so a single list comparison checks choice, order and
// label.
QStringList dockNames(const QList<AppDockMenuFileEntry> &entries)
{
    QStringList names;
    for (const AppDockMenuFileEntry &entry : entries)
        names.append(entry.fileRefId + "=" + entry.displayName);
    return names;
}

TEST(AppDockFileListPresentationTest, OnlyListedFilesOnce)
{
    const auto refs = dockRefs({{"a", "/d/a.txt", DockRefStatus::Ok},
                                {"b", "/d/b.txt", DockRefStatus::Relocated},
                                {"m", "/d/m.txt", DockRefStatus::Missing},
                                {"e", "/d/e.txt", DockRefStatus::Excluded},
                                {"t", "/d/t.txt", DockRefStatus::Trashed}});
    EXPECT_TRUE(AppDockFileListPresentation::entries({}, refs).isEmpty());
    // Three statuses that keep a file out of the menu, and an id with no record, which is skipped
    // without an error.
    EXPECT_TRUE(AppDockFileListPresentation::entries({"m", "e", "t", "unknown"}, refs).isEmpty());
    // The repeated id gives one entry, and the result follows the names, not the order of the ids
    // passed in.
    const QList<AppDockMenuFileEntry> entries = AppDockFileListPresentation::entries({"b", "a", "b"}, refs);
    EXPECT_EQ(dockNames(entries), (QStringList{"a=a.txt", "b=b.txt"}));
    EXPECT_EQ(entries[0].fileURL, QUrl::fromLocalFile("/d/a.txt"));
}

struct DockFileNamingCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char *name;
    QList<std::tuple<QString, QString, DockRefStatus>> rows;
    QStringList expected; // in menu order
};

class AppDockFileNamingTest : public ::testing::TestWithParam<DockFileNamingCase>
{};

TEST_P(AppDockFileNamingTest, SameNamesGetTheFewestFoldersThatTellThemApart)
{
    const DockFileNamingCase &test = GetParam();
    QStringList ids;
    // Ids are passed in row order, so cases whose expected list is in another order also prove the
    // sorting.
    for (const auto &row : test.rows)
        ids.append(std::get<0>(row));
    EXPECT_EQ(dockNames(AppDockFileListPresentation::entries(ids, dockRefs(test.rows))), test.expected);
}

const DockRefStatus dockOk = DockRefStatus::Ok;

// In TwoFolders both files lie in Docs, so one folder is not enough and the labels grow to X/Docs
// and Y/Docs. Equal paths never differ: the label takes in the whole path, a/b, and the id settles
// the order. A file at the root has no folder to add and keeps its bare name. Digits compare as
// numbers, so file2 comes before file10.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDockFileNamingTest,
    ::testing::Values(
        DockFileNamingCase{"OneFolder",
                           {{"1", "/Users/a/Work/report.pdf", dockOk}, {"2", "/Users/a/Home/report.pdf", dockOk}},
                           {"2=report.pdf \u2014 Home", "1=report.pdf \u2014 Work"}},
        DockFileNamingCase{"TwoFolders",
                           {{"1", "/Users/a/X/Docs/report.pdf", dockOk}, {"2", "/Users/a/Y/Docs/report.pdf", dockOk}},
                           {"1=report.pdf \u2014 X/Docs", "2=report.pdf \u2014 Y/Docs"}},
        DockFileNamingCase{"SamePathGoesAllTheWayAndOrdersById",
                           {{"2", "/a/b/x.txt", dockOk}, {"1", "/a/b/x.txt", dockOk}},
                           {"1=x.txt \u2014 a/b", "2=x.txt \u2014 a/b"}},
        DockFileNamingCase{"RootFileIsBare",
                           {{"1", "/x.txt", dockOk}, {"2", "/Data/x.txt", dockOk}},
                           {"1=x.txt", "2=x.txt \u2014 Data"}},
        DockFileNamingCase{"LetterCaseMakesAnotherName",
                           {{"1", "/a/Report.pdf", dockOk}, {"2", "/b/report.pdf", dockOk}},
                           {"1=Report.pdf", "2=report.pdf"}},
        DockFileNamingCase{"DigitsByValue",
                           {{"1", "/a/file10.txt", dockOk}, {"2", "/a/file2.txt", dockOk}},
                           {"2=file2.txt", "1=file10.txt"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvo
