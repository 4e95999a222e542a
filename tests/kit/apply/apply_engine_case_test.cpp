/*
 * Runs the apply engine on a file system that folds case in names, and checks what becomes of
 * renames whose new name differs from an existing one only in case. A decorator looks up the
 * spelling that is really in the folder before it passes a call on, and answers EEXIST where a new
 * name would be taken under folding. It wraps the fixture's `faults`, so a refused call never gets
 * that far, while the calls that do get through still reach the hooks. The tests then look at the
 * real folder, where the exact listing shows which spelling is left.
 */
#include "tests/kit/apply/apply_engine_fixture.h"

#include <QDir>

#include <cerrno>

namespace zelvo::test {
namespace {

/// The real file system seen through case-insensitive names, as on a folder with case folding: a name reaches an
/// entry whose name differs only in case, and a rename without replace onto such a name is refused.
class CaseFoldingFileSystem final : public FileSystem
{
public:
    explicit CaseFoldingFileSystem(std::shared_ptr<FileSystem> inner) : m_inner(std::move(inner)) {}

    // An entry with exactly this spelling wins; otherwise the folder is listed and the first name
    // equal apart from case is taken. With "s/Report.pdf" on disk, "s/report.pdf" gives
    // "s/Report.pdf". Only the last component is folded, so the folder itself must be spelled as
    // on disk. Without a match the path comes back unchanged, and the inner call then reports the
    // missing file itself.
    QString resolve(const QString &path) const
    {
        FileIdentity ignored;
        if (m_inner->stat(path, &ignored) == 0)
            return path;
        const QFileInfo info(path);
        // Hidden entries are asked for as well, since names that begin with a dot have to fold
        // like the others.
        for (const QString &entry : QDir(info.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
                return info.path() + QLatin1Char('/') + entry;
        }
        return path;
    }
    bool taken(const QString &path) const
    {
        FileIdentity ignored;
        return m_inner->stat(resolve(path), &ignored) == 0;
    }

    // As in the other calls here, 0 means success and an errno value means failure.
    int stat(const QString &path, FileIdentity *out) override { return m_inner->stat(resolve(path), out); }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        // A source renamed to another case of its own name is refused too, because `to` then
        // resolves to the source. Without this check a case-sensitive folder below would allow the
        // direct rename, and the tests would not reach the detour through a temporary name.
        if (taken(to))
            return EEXIST;
        // The source is resolved to reach the stored entry, but `to` is passed as given, because
        // its spelling is the one the new entry must get.
        return m_inner->renameNoReplace(resolve(from), to);
    }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        // `taken` is not asked here, as this rename goes over an entry that already stands at
        // `to`; resolving both names makes it hit that entry rather than add a second spelling
        // beside it.
        return m_inner->renameOverOwnPlaceholder(resolve(from), resolve(to));
    }
    int link(const QString &from, const QString &to) override
    {
        return taken(to) ? EEXIST : m_inner->link(resolve(from), to);
    }
    int unlink(const QString &path) override { return m_inner->unlink(resolve(path)); }
    int makeDirectory(const QString &path) override { return taken(path) ? EEXIST : m_inner->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_inner->removeDirectory(resolve(path)); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return taken(path) ? EEXIST : m_inner->createFile(path, contents);
    }
    int copyFile(const QString &from, const QString &to) override
    {
        return taken(to) ? EEXIST : m_inner->copyFile(resolve(from), to);
    }
    int syncDirectory(const QString &path) override { return m_inner->syncDirectory(resolve(path)); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_inner->readFile(resolve(path), out, limit);
    }

private:
    std::shared_ptr<FileSystem> m_inner;
};

class ApplyEngineCaseTest : public ApplyEngineFixture
{
public:
    void SetUp() override
    {
        ApplyEngineFixture::SetUp();
        // The base SetUp has to come first, since `queue` and `faults` are used here. The clock is
        // a lambda that reads `clockTime` at each call, so a test that changes it later is still
        // followed.
        engine = std::make_unique<ApplyEngine>(
            queue, std::make_shared<SafeFileOperations>(std::make_shared<CaseFoldingFileSystem>(faults)),
            [this] { return clockTime; });
    }
};

// The new name is taken under folding by the very file being renamed, so the direct rename gets
// EEXIST. The engine must tell this from a real collision and still finish the item.
TEST_F(ApplyEngineCaseTest, CaseChangeOfOneFileGoesThroughATemporaryName)
{
    QString upper;
    const QString refId = addFile(QStringLiteral("s/Report.pdf"), "report", &upper);
    const QString lower = work.filePath(QStringLiteral("s/report.pdf"));
    const QString planId = run({item(refId, Op::Rename, upper, lower)});
    EXPECT_EQ(itemsOf(planId)[0].status, ItemStatus::Done);
    // One entry in a listing that includes hidden names means that neither the old spelling nor a
    // temporary name is left.
    EXPECT_EQ(QDir(work.filePath(QStringLiteral("s"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(contentsOf(lower), QByteArray("report"));
    EXPECT_EQ(ref(refId).currentPath, lower);
}

TEST_F(ApplyEngineCaseTest, CaseChangeOntoAnotherFileIsACollision)
{
    // Two files whose names differ only in case cannot both exist here; the other file sits under the new name of
    // a move from another folder.
    QString from;
    const QString refId = addFile(QStringLiteral("a/Report.pdf"), "mine", &from);
    const QString other = work.writeFile(QStringLiteral("s/REPORT.pdf"), "theirs");
    // "s/report.pdf" resolves to "s/REPORT.pdf", which is a different file from the source, so
    // here the refusal must stand and both files keep their places.
    const QString planId = run({item(refId, Op::MoveRename, from, work.filePath(QStringLiteral("s/report.pdf")))});
    EXPECT_EQ(itemsOf(planId)[0].status, ItemStatus::Failed);
    EXPECT_EQ(itemsOf(planId)[0].error, text(Key::TargetOccupied));
    EXPECT_EQ(contentsOf(other), QByteArray("theirs"));
    EXPECT_EQ(contentsOf(from), QByteArray("mine"));
}

TEST_F(ApplyEngineCaseTest, CaseChangeStoppedHalfWayIsFinishedByRecovery)
{
    QString upper;
    const QString refId = addFile(QStringLiteral("s/Report.pdf"), "report", &upper);
    const QString lower = work.filePath(QStringLiteral("s/report.pdf"));
    const PlanRecord frozen = engine->freeze(draftOf({item(refId, Op::Rename, upper, lower)}), spaceId,
                                             PlanRecord::Kind::Apply, at(1));
    struct Stop
    {
    };
    // The decorator refuses the direct rename before it reaches `faults`, so the first successful
    // rename seen here is the one to the temporary name. Throwing now leaves the file between its
    // two names.
    faults->afterCall = [](Call call, const QString &, int result) {
        if (call == Call::RenameNoReplace && result == 0)
            throw Stop{};
    };
    EXPECT_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)), Stop);
    faults->afterCall = nullptr;
    EXPECT_FALSE(exists(upper));

    // Recovery has to find the file under its temporary name and carry out the second rename; with
    // its one item finished, the plan closes as applied rather than partial.
    engine->recoverInterruptedRuns(at(3));
    EXPECT_EQ(plan(frozen.id).status, PlanStatus::Applied);
    EXPECT_EQ(itemsOf(frozen.id)[0].error, text(Key::RecoveredAtDestination));
    EXPECT_EQ(QDir(work.filePath(QStringLiteral("s"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(ref(refId).currentPath, lower);
}

} // namespace
} // namespace zelvo::test
