/*
 * Checks how FilePreservationStore finds references whose files may be lost and moves them onto
 * copies below imports. candidates() lists what cards and the shelf use; preserve() takes one
 * record, copies its file and repoints the row in file_refs. It refuses a record that no longer
 * matches the file or the database, so the tests fetch one with ref() and then change one side or
 * the other. The last tests run moves through the apply engine and then edit the plans table to
 * show which plans block a reference.
 */
#include "kit/database/card_record.h"
#include "kit/database/file_stat.h"
#include "kit/database/shelf_item_record.h"
#include "kit/import/file_preservation_store.h"
#include "tests/kit/apply/apply_engine_fixture.h"
#include "tests/support/space_builder.h"
#include "tests/support/off_gui_thread.h"

#include <QUuid>

namespace zelvo {
namespace {

using test::TempDir;

class FilePreservationStoreTest : public test::ApplyEngineFixture
{
protected:
    /// A reference of the space with a card, for a file in the temporary place "scratch".
    QString usedFile(const QString &relative, const QByteArray &contents, QString *path = nullptr)
    {
        // A reference alone is not in use; the card added next is what makes candidates() list it.
        const QString refId = addFile(QStringLiteral("scratch/") + relative, contents, path);
        addCard(refId);
        return refId;
    }
    void addCard(const QString &refId)
    {
        queue->write([&](Database &db) {
            test::insertCard(
                db, {.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .space = spaceId, .ref = refId});
        });
    }
    // A column name cannot be a bound parameter, so it is put into the statement text; pass only
    // fixed names. The value and the id are bound.
    void setColumn(const QString &refId, const QString &column, const SqlValue &value)
    {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("UPDATE file_refs SET %1 = ?1 WHERE id = ?2").arg(column), {value, refId});
        });
    }
    QStringList importFolders() const
    {
        return QDir(imports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Reads the record afresh, so it always matches the database row. When nothing is thrown, the
    // returned case is only a filler: the failure is already recorded, and no test here expects
    // UnsupportedItem.
    ExternalImportFailure::Case failureOf(const QString &refId)
    {
        try {
            store->preserve(ref(refId), imports, policy);
        } catch (const ExternalImportFailure &failure) {
            return failure.failureCase();
        }
        ADD_FAILURE() << "preserved";
        return ExternalImportFailure::Case::UnsupportedItem;
    }

    std::unique_ptr<FilePreservationStore> store;
    QString imports = work.filePath(QStringLiteral("imports"));
    ExternalFileImportPolicy policy{{work.filePath(QStringLiteral("scratch"))}, false, work.path()};

    void SetUp() override
    {
        ApplyEngineFixture::SetUp();
        store = std::make_unique<FilePreservationStore>(queue);
    }
};

TEST_F(FilePreservationStoreTest, ListsWhatCardsAndTheShelfUseWithItsRisk)
{
    const QString atRisk = usedFile(QStringLiteral("a.png"), "a");
    const QString safe = addFile(QStringLiteral("Documents/b.pdf"), "b");
    addCard(safe);
    const QString shelfOnly = addFile(QStringLiteral("Documents/c.txt"), "c");
    ShelfItemRecord shelfItem;
    shelfItem.id = QStringLiteral("shelf-1");
    shelfItem.fileRefId = shelfOnly;
    shelfItem.addedAt = at(0);
    queue->write([&](Database &db) { shelfItem.insert(db); });
    const QString unused = addFile(QStringLiteral("Documents/d.txt"), "d");
    const QString trashed = usedFile(QStringLiteral("e.png"), "e");
    setColumn(trashed, QStringLiteral("status"), QStringLiteral("trashed"));
    const QString excluded = usedFile(QStringLiteral("f.png"), "f");
    setColumn(excluded, QStringLiteral("status"), QStringLiteral("excluded"));
    // In the old shelf folder: at risk whatever the policy says; gone from disk: unreadable.
    const QString legacy = addFile(QStringLiteral("Documents/g.txt"), "g");
    addCard(legacy);
    setColumn(legacy, QStringLiteral("current_path"),
              FilePreservationStore::legacyShelfDirectory() + QStringLiteral("/g.txt"));

    const std::vector<FilePreservationStore::Candidate> listed = store->candidates(policy);

    QHash<QString, std::pair<bool, bool>> byId;
    QStringList paths;
    for (const auto &candidate : listed) {
        byId.insert(candidate.id(), {candidate.isRisk, candidate.isReadable});
        paths.append(candidate.reference.currentPath);
    }
    // Seven references are made and four are listed: unused has neither card nor shelf item, while
    // trashed and excluded have cards but a status that rules them out.
    EXPECT_EQ(byId.size(), 4);
    EXPECT_EQ(byId.value(atRisk), std::make_pair(true, true));
    EXPECT_EQ(byId.value(safe), std::make_pair(false, true));
    EXPECT_EQ(byId.value(shelfOnly), std::make_pair(false, true));
    EXPECT_EQ(byId.value(legacy), std::make_pair(true, false));
    EXPECT_FALSE(byId.contains(unused) || byId.contains(trashed) || byId.contains(excluded));
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(paths, sorted);
}

TEST_F(FilePreservationStoreTest, APreservedReferencePointsAtAVerifiedCopyAndTheSourceStays)
{
    QString source;
    const QString refId = usedFile(QStringLiteral("photo.png"), "pixels", &source);
    // The row starts as missing although the file is there, to show that a successful preserve()
    // sets the status back to Ok.
    setColumn(refId, QStringLiteral("status"), QStringLiteral("missing"));

    const QString copy = store->preserve(ref(refId), imports, policy);

    const FileRefRecord moved = ref(refId);
    EXPECT_EQ(moved.currentPath, copy);
    EXPECT_EQ(moved.status, FileRefRecord::Status::Ok);
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("photo.png"));
    EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).path(), imports);
    EXPECT_FALSE(QUuid::fromString(QFileInfo(QFileInfo(copy).path()).fileName()).isNull());
    // The stored inode must be that of the copy. With the source's inode the row would hold a new
    // path but the identity of the old file.
    EXPECT_EQ(moved.inode, FileStat::at(copy).inode);
    EXPECT_EQ(contentsOf(copy), QByteArray("pixels"));
    EXPECT_EQ(contentsOf(source), QByteArray("pixels"));
}

TEST_F(FilePreservationStoreTest, AFileChangedSinceItWasListedIsRefusedAndNothingChanges)
{
    QString source;
    const QString refId = usedFile(QStringLiteral("notes.txt"), "short", &source);
    // Kept to compare the whole row afterwards: a refusal must change no column.
    const FileRefRecord listed = ref(refId);
    // The file grows from 5 to 16 bytes while the row still describes the short one; close()
    // flushes the new bytes before preserve() looks.
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" and longer");
    file.close();

    EXPECT_EQ(failureOf(refId), ExternalImportFailure::Case::ChangedSource);
    EXPECT_EQ(ref(refId), listed);
    EXPECT_EQ(importFolders(), QStringList());

    // The reference changed in the database since it was listed.
    const QString other = usedFile(QStringLiteral("other.txt"), "other");
    // Here the file on disk is untouched and only the row differs: this record still holds
    // scratch/other.txt while file_refs goes on to say scratch/renamed.txt.
    const FileRefRecord before = ref(other);
    setColumn(other, QStringLiteral("current_path"), work.filePath(QStringLiteral("scratch/renamed.txt")));
    try {
        store->preserve(before, imports, policy);
        ADD_FAILURE() << "preserved a stale reference";
    } catch (const ExternalImportFailure &failure) {
        EXPECT_EQ(failure.failureCase(), ExternalImportFailure::Case::ChangedSource);
    }
}

TEST_F(FilePreservationStoreTest, UnsettledFileOperationsBlockUntilSettled)
{
    QString source;
    const QString refId = usedFile(QStringLiteral("moving.txt"), "m", &source);
    // The engine runs off the GUI thread, as the application runs it.
    const QString planId = test::offGuiThread(
        [&] { return run({item(refId, Op::Move, source, work.filePath(QStringLiteral("scratch/moved.txt")))}); });
    ASSERT_EQ(plan(planId).status, PlanStatus::Applied);

    // On its space's undo stack.
    EXPECT_EQ(failureOf(refId), ExternalImportFailure::Case::BusyReference);
    // An export plan's items never block.
    queue->write([&](Database &db) {
        // Same plan, same item, same status: with only the kind changed, the block must lift.
        db.execute(QStringLiteral("UPDATE plans SET kind = 'export' WHERE id = ?1"), {planId});
    });
    // The record is read again because the move gave the reference a new path, scratch/moved.txt.
    EXPECT_NO_THROW(store->preserve(ref(refId), imports, policy));
}

TEST_F(FilePreservationStoreTest, AnUndonePlanNoLongerBlocksButAnyPlanBeingAppliedDoes)
{
    QString source;
    const QString refId = usedFile(QStringLiteral("moving.txt"), "m", &source);
    // The engine runs off the GUI thread, as the application runs it.
    const QString planId = test::offGuiThread([&] {
        const QString id = run({item(refId, Op::Move, source, work.filePath(QStringLiteral("scratch/moved.txt")))});
        engine->undo(id, at(3));
        return id;
    });
    // The undo has put the path back, so the file lies where the row says and only the plans can
    // decide the outcomes below.
    ASSERT_EQ(ref(refId).currentPath, source);

    // A plan being applied blocks every preservation, whichever file it moves.
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE plans SET status = 'applying' WHERE id = ?1"), {planId});
    });
    EXPECT_EQ(failureOf(refId), ExternalImportFailure::Case::BusyReference);
    queue->write([&](Database &db) {
        // An applied move blocks in the test before this one; here the same status does not,
        // because the move has been undone.
        db.execute(QStringLiteral("UPDATE plans SET status = 'applied' WHERE id = ?1"), {planId});
    });
    // Now only the undo plan and the undone one remain: settled.
    EXPECT_NO_THROW(store->preserve(ref(refId), imports, policy));
}

} // namespace
} // namespace zelvo
