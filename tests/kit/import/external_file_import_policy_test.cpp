/*
 * Checks the decisions around an import: which paths must be copied because they lie in a
 * temporary place, how many files may be opened without asking, where copies go, and what text a
 * failure shows. The path rules run against a policy built for a private test folder and against
 * the system's own policy. The location tests store their choice in a preferences file inside the
 * test folder, and select consults a policy before it accepts a folder.
 */
#include "kit/apply/external_import_failure.h"
#include "kit/base/preferences.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_location.h"
#include "kit/import/external_import_localization.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zelvo {
namespace {

using test::TempDir;

// One path and the expected answer; true means that the file has to be copied, false that it may
// be referenced where it is.
struct PolicyCase
{
    const char *relative; ///< below the test's folder, or absolute when it starts with "/"
    bool includeSystemContainers;
    bool expected;
};

class ExternalFileImportPolicyTest : public ::testing::TestWithParam<PolicyCase>
{
protected:
    TempDir work;
};

// Only folders and one link are created, none of the files named in the cases below the test
// folder. The policy therefore has to decide by path, also for files that do not exist yet.
TEST_P(ExternalFileImportPolicyTest, DecidesCopyOrReference)
{
    const PolicyCase &c = GetParam();
    work.makeDir(QStringLiteral("scratch/inner"));
    work.makeDir(QStringLiteral("home"));
    // A folder reached through a link counts like the folder itself.
    ASSERT_EQ(::symlink(QFile::encodeName(work.filePath(QStringLiteral("scratch"))).constData(),
                        QFile::encodeName(work.filePath(QStringLiteral("linked"))).constData()),
              0);
    // The home folder is passed in, so the cases for per-application folders do not depend on the
    // real home of whoever runs the test.
    const ExternalFileImportPolicy policy({work.filePath(QStringLiteral("scratch"))}, c.includeSystemContainers,
                                          work.filePath(QStringLiteral("home")));
    const QString relative = QString::fromUtf8(c.relative);
    // Absolute cases are used as they are; prefixing them with the test folder would move them
    // away from the system places they are about.
    const QString path = relative.startsWith(QLatin1Char('/')) ? relative : work.filePath(relative);
    EXPECT_EQ(policy.requiresCopy(path), c.expected) << path.toStdString();
}

// Most cases come in pairs that differ in one component. "scratch/a.png" is copied but
// "scratchy/a.png" is not, so a plain text prefix is not enough. Under "/var/folders/ab/cdef" the
// folders T and C count as temporary and X does not. Inside an application's container, tmp and
// Library/Caches count while Documents does not, except for a temp folder deeper down. The last
// four repeat earlier kinds of path with the flag off, where only the scratch root still matters.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExternalFileImportPolicyTest,
    ::testing::Values(
        PolicyCase{"scratch", true, true}, PolicyCase{"scratch/a.png", true, true},
        PolicyCase{"scratch/inner/new-not-yet-there.png", true, true}, PolicyCase{"linked/a.png", true, true},
        PolicyCase{"scratchy/a.png", true, false}, PolicyCase{"home/Documents/a.png", true, false},
        PolicyCase{"/private/var/folders/ab/cdef/T/x/a.png", true, true},
        PolicyCase{"/var/folders/ab/cdef/C/a.png", true, true},
        PolicyCase{"/var/folders/ab/cdef/X/a.png", true, false},
        PolicyCase{"home/Library/Containers/some.app/Data/tmp/a.png", true, true},
        PolicyCase{"home/Library/Containers/some.app/Data/Library/Caches/a.png", true, true},
        PolicyCase{"home/Library/Containers/some.app/Data/Documents/a.png", true, false},
        PolicyCase{"home/Library/Group Containers/group.x/Library/Caches/a", true, true},
        PolicyCase{"home/Library/Containers/com.tencent.xinWeChat/Data/Documents/xwechat_files/acct/temp/a.jpg", true,
                   true},
        PolicyCase{"home/Library/Containers/com.tencent.xinWeChat/Data/Documents/xwechat_files/acct/msg/a.jpg", true,
                   false},
        PolicyCase{"home/.var/app/org.example.Chat/cache/a.png", true, true},
        PolicyCase{"home/.var/app/org.example.Chat/tmp/a.png", true, true},
        PolicyCase{"home/.var/app/org.example.Chat/data/a.png", true, false},
        // Without the system containers only the roots count.
        PolicyCase{"scratch/a.png", false, true},
        PolicyCase{"home/Library/Containers/some.app/Data/tmp/a.png", false, false},
        PolicyCase{"/var/folders/ab/cdef/T/a.png", false, false},
        PolicyCase{"home/.var/app/org.example.Chat/cache/a.png", false, false}));

// Uses the real temporary and home folders of the machine, so the Documents check holds only while
// the home folder lies outside the temporary places. "/tmpfiles/x" guards against matching "/tmp"
// as a mere prefix.
TEST(ExternalFileImportSystemPolicyTest, TemporaryPlacesOfLinuxAreCopiedAndDocumentsReferenced)
{
    const ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    for (const QString &path : {QStringLiteral("/tmp"), QStringLiteral("/tmp/a/b.png"), QStringLiteral("/var/tmp/x"),
                                QStringLiteral("/dev/shm/x"), QDir::tempPath() + QStringLiteral("/drop.png"),
                                QDir::homePath() + QStringLiteral("/.cache/thumbnails/x.png")})
        EXPECT_TRUE(policy.requiresCopy(path)) << path.toStdString();
    for (const QString &path : {QDir::homePath() + QStringLiteral("/Documents/report.pdf"),
                                QStringLiteral("/usr/share/doc/x"), QStringLiteral("/tmpfiles/x")})
        EXPECT_FALSE(policy.requiresCopy(path)) << path.toStdString();
}

// A folder contains itself, and a trailing slash on it makes no difference. "/var/tmpx/a" begins
// with the same characters as "/var/tmp" but has a different second component, so it is outside.
TEST(ExternalFileImportSystemPolicyTest, ContainsComparesWholeComponents)
{
    EXPECT_TRUE(ExternalFileImportPolicy::contains(QStringLiteral("/var/tmp"), QStringLiteral("/var/tmp")));
    EXPECT_TRUE(ExternalFileImportPolicy::contains(QStringLiteral("/var/tmp/"), QStringLiteral("/var/tmp/a/b")));
    EXPECT_FALSE(ExternalFileImportPolicy::contains(QStringLiteral("/var/tmp"), QStringLiteral("/var/tmpx/a")));
}

// Pins both sides of the limit: five files still open without a question, six do not.
TEST(ExternalFileOpenPolicyTest, MoreThanFiveFilesAskFirst)
{
    EXPECT_FALSE(ExternalFileOpenPolicy::needsConfirmation(5));
    EXPECT_TRUE(ExternalFileOpenPolicy::needsConfirmation(6));
}

// Each test gets a fresh folder and with it preferences without a stored choice, so the user's own
// settings are neither read nor changed. work must be declared first, because the other members
// take their paths from it.
class ExternalImportLocationTest : public ::testing::Test
{
protected:
    TempDir work;
    Preferences defaults{work.filePath(QStringLiteral("prefs.conf"))};
    // Nothing counts as temporary, so that folders of the test's own temporary folder can be chosen.
    ExternalFileImportPolicy permissive{{}, false, work.path()};
};

// The folder is neither created nor looked for, so the default has to be a computed path.
// cleanPath keeps the comparison free of differences such as a trailing slash.
TEST_F(ExternalImportLocationTest, WithoutAChoiceTheFolderIsZelvoImportsInDocumentsExistingOrNot)
{
    const QString expected = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        + QStringLiteral("/Zelvo Imports");
    EXPECT_EQ(ExternalImportLocation::defaultDirectory(), expected);
    EXPECT_EQ(ExternalImportLocation::directory(defaults), expected);
}

TEST_F(ExternalImportLocationTest, AChosenFolderIsRememberedAndAVanishedOneFails)
{
    const QString chosen = work.makeDir(QStringLiteral("Copies"));
    ExternalImportLocation::select(chosen, defaults, permissive);
    EXPECT_EQ(ExternalImportLocation::directory(defaults), chosen);

    // A chosen folder that has gone must raise an error. Falling back silently to the default
    // would put copies where the user did not ask for them.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_THROW(ExternalImportLocation::directory(defaults), BookmarkError);
}

// The first choice uses the permissive policy, since the system's would refuse any folder of this
// test. The final check shows that a refused select leaves the stored choice as it was.
TEST_F(ExternalImportLocationTest, ATemporaryFolderIsRefusedAndThePreviousChoiceStays)
{
    const QString chosen = work.makeDir(QStringLiteral("Copies"));
    ExternalImportLocation::select(chosen, defaults, permissive);
    try {
        // The system's policy: the test's folder lies in the temporary folder.
        ExternalImportLocation::select(work.makeDir(QStringLiteral("Other")), defaults);
        ADD_FAILURE() << "a temporary folder was accepted";
    } catch (const ExternalImportFailure &failure) {
        EXPECT_EQ(failure.failureCase(), ExternalImportFailure::Case::TemporaryDestination);
    }
    EXPECT_EQ(ExternalImportLocation::directory(defaults), chosen);
}

// The set drops equal texts, so five entries mean five different texts; if two failures shared
// one, the size would be 4. The cases are listed by hand, so a new one is covered only once it is
// added here and the count is raised.
TEST(ExternalImportLocalizationTest, EveryFailureHasItsOwnText)
{
    // An incomplete copy has no special wording and shows the general failure text, which
    // therefore must differ from the other four.
    EXPECT_EQ(ExternalImportLocalization::description(ExternalImportFailure::Case::IncompleteCopy),
              ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed));
    QSet<QString> texts;
    for (const auto failureCase :
         {ExternalImportFailure::Case::TemporaryDestination, ExternalImportFailure::Case::ChangedSource,
          ExternalImportFailure::Case::UnsupportedItem, ExternalImportFailure::Case::IncompleteCopy,
          ExternalImportFailure::Case::BusyReference})
        texts.insert(ExternalImportLocalization::description(failureCase));
    EXPECT_EQ(texts.size(), 5);
}

} // namespace
} // namespace zelvo
