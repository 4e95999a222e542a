// The audit dock's check of a group plan on a real coordinator over real files that the space's relation pass has
// read: what it says of duplicates and of the folders it makes.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/audit_dock_view.h"
#include "kit/coordinator/related_files/related_files.h"

#include <QLabel>

namespace zelvo::test {
namespace {

class AuditDockRelationNoticesTest : public AuditViewsFixture
{
protected:
    /// A file of these bytes below the work folder with a reference and a card of the space.
    void fileOf(const QString &name, const QByteArray &bytes, const std::optional<QString> &groupId = {})
    {
        const QString path = work.writeFile("in/" + name, bytes);
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        const QString ref =
            store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
        addCard(ref, groupId);
    }

    /// The space opened, its relation pass run, and the dock's check of the plan shown.
    std::unique_ptr<AuditDockView> checkedDock()
    {
        openSpace();
        coordinator->related().scheduleRelationScan();
        settleUntil([&] {
            return coordinator->related().relationScanGeneration() >= 1
                && !coordinator->related().relationScanFlow().task();
        });
        audit().openAuditSession();
        auto dock = std::make_unique<AuditDockView>(coordinator, viewServices);
        dock->resize(300, 900);
        dock->show();
        settle();
        click(dock.get(), "auditDock.check");
        settleUntil([&] { return !audit().preflightLoading() && audit().preflightDraft().has_value(); });
        return dock;
    }

    /// Every text the dock's relation notices show.
    static QStringList noticeTexts(const QWidget &dock)
    {
        QStringList texts;
        if (const QWidget *block = dock.findChild<QWidget *>("auditDock.relationNotices")) {
            for (const QLabel *label : block->findChildren<QLabel *>())
                texts << label->text();
        }
        return texts;
    }
};

TEST_F(AuditDockRelationNoticesTest, UnrelatedFilesMovedBesideLooseCopiesClaimNoDuplicates)
{
    const QString notes = group("Notes");
    for (int i = 0; i < 4; ++i)
        fileOf(QStringLiteral("note%1.txt").arg(i), "note " + QByteArray::number(i) + ", words of its own\n", notes);
    fileOf("photo.txt", "a loose file and its copy\n");
    fileOf("photo copy.txt", "a loose file and its copy\n");
    const auto dock = checkedDock();

    for (const QString &text : noticeTexts(*dock))
        EXPECT_FALSE(text.contains(QStringLiteral("重复文件"))) << text.toStdString();
    // One new folder takes the four files: the note counts the files it is made for.
    EXPECT_EQ(labelText(dock.get(), "auditDock.overwriteNote"), "将为 4 项新建目标文件夹；移动后可以一步撤销");
}

TEST_F(AuditDockRelationNoticesTest, TwoCopiesMovedTogetherAreOneDuplicateGroup)
{
    const QString notes = group("Notes");
    fileOf("a.txt", "the same words in each copy\n", notes);
    fileOf("a copy.txt", "the same words in each copy\n", notes);
    fileOf("b.txt", "words of its own\n", notes);
    fileOf("photo.txt", "a loose file and its copy\n");
    fileOf("photo copy.txt", "a loose file and its copy\n");
    const auto dock = checkedDock();

    EXPECT_TRUE(noticeTexts(*dock).contains(QStringLiteral("这批文件里发现 1 组内容完全相同的重复文件")))
        << noticeTexts(*dock).join(" | ").toStdString();
}

} // namespace
} // namespace zelvo::test
