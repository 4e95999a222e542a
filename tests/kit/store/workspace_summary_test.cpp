/*
 * Checks the summaries that describe a space in lists: source text, card counts, list order,
 * initial and localized texts. The database tests make rows through the store fixture, load a
 * summary and compare it with hand-written values. The localization tests need no database but
 * swap global state, and must put it back because other tests expect the Chinese source texts.
 */
#include "tests/kit/store/store_fixture.h"

#include "kit/store/workspace_summary.h"
#include "kit/vocabulary/kit_localization.h"

#include "tests/support/scoped_environment.h"

namespace zelvo {
namespace {

using test::expectStoreError;

class WorkspaceSummaries : public test::StoreFixture
{
protected:
    void setSources(const QString &id, const QStringList &paths)
    {
        // The record is read, changed and written back in one write, so its other fields keep
        // their values. The space must already exist, since the fetched record is dereferenced at
        // once.
        queue->write([&](Database &db) {
            SessionRecord record = *SessionRecord::fetchOne(db, id);
            record.sourcePaths = paths;
            record.update(db);
        });
    }

    test::TemporaryHome home;
};

TEST_F(WorkspaceSummaries, SourceTextDependsOnTheNumberOfSources)
{
    struct Case
    {
        const char *what;
        QStringList sources;
        QString text;
        std::optional<QString> defaultBaseDir;
    };
    const QString inHome = home.home() + "/Projects";
    // No source gives a fixed text, one gives its path with the home folder shortened to ~, and
    // several give only their number. The default base folder is the first source in full. The
    // sibling case needs a match on whole path components: its path begins with the same
    // characters but lies outside the home folder.
    const std::vector<Case> cases = {
        {"none", {}, "无来源", std::nullopt},
        {"one under the home folder", {inHome}, "~/Projects", inHome},
        {"the home folder itself", {home.home()}, "~", home.home()},
        {"one outside the home folder", {"/srv/data"}, "/srv/data", "/srv/data"},
        {"a sibling that only shares the prefix", {home.home() + "x/y"}, home.home() + "x/y", home.home() + "x/y"},
        {"three", {"/a", inHome, "/c"}, "3 个来源", "/a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = createSpace("S");
        setSources(id, c.sources);
        const WorkspaceSummary summary = WorkspaceSummary::load(queue, id);
        EXPECT_EQ(summary.source, c.text);
        EXPECT_EQ(summary.defaultBaseDir, c.defaultBaseDir);
        EXPECT_EQ(summary.sourcePaths, c.sources);
    }
}

TEST_F(WorkspaceSummaries, CountsVisibleAndPendingCards)
{
    const QString id = createSpace("S");
    const QString other = createSpace("Other");
    const QString move = addGroup(id, "move", "/dest");
    const QString keep = addGroup(id, "keep", "/dest");
    const QString cleanup = addGroup(id, "cleanup_suggest", "/dest");

    addCard(id, addRef(id, "/src/waiting.txt"), move);                // pending
    addCard(id, addRef(id, "/dest/arrived.txt"), move);               // already there
    addCard(id, addRef(id, "/src/missing.txt", "missing"), move);     // counted, not pending
    addCard(id, addRef(id, "/src/trashed.txt", "trashed"), move);     // neither
    addCard(id, addRef(id, "/src/relocated.txt", "relocated"), move); // pending
    addCard(id, addRef(id, "/src/kept.txt"), keep);
    addCard(id, addRef(id, "/src/cleanup.txt"), cleanup);
    addCard(id, addRef(id, "/src/loose.txt"));
    addCard(id, addRef(other, "/src/of-other.txt"), move); // a file owned by another space: still this space's card
    addCard(other, addRef(other, "/src/elsewhere.txt"));

    const WorkspaceSummary summary = WorkspaceSummary::load(queue, id);
    // Nine cards are added and the trashed one is left out. The file owned by the other space
    // counts, because the card's space decides.
    EXPECT_EQ(summary.count, 8);
    // These are waiting, relocated and of-other: they sit in the move group, are neither missing
    // nor trashed, and are not yet in /dest. The keep and cleanup groups have a destination too,
    // but leave nothing pending.
    EXPECT_EQ(summary.pendingCount, 3);
    EXPECT_EQ(WorkspaceSummary::load(queue, other).count, 1);
    EXPECT_EQ(WorkspaceSummary::load(queue, other).pendingCount, 0);
}

TEST_F(WorkspaceSummaries, GroupsWithoutAMoveDestinationLeaveNothingPending)
{
    const QString id = createSpace("S");
    // A destination that is absent and one that is empty count the same: the cards are visible,
    // but have nowhere to go.
    for (const std::optional<QString> &destination : {std::optional<QString>(), std::optional<QString>("")}) {
        const QString group = addGroup(id, "move", destination);
        addCard(id, addRef(id, "/src/a.txt"), group);
    }
    const WorkspaceSummary summary = WorkspaceSummary::load(queue, id);
    EXPECT_EQ(summary.count, 2);
    EXPECT_EQ(summary.pendingCount, 0);
}

TEST_F(WorkspaceSummaries, LoadAllFollowsTheListOrderAndCopiesTheSpace)
{
    const QString a = createSpace("A", 1);
    const QString b = createSpace("B", 2);
    const QString c = createSpace("C", 3);
    // Newer spaces stand first, so the list was c, b, a. This move makes it a, c, b, and d,
    // created next, goes on top: d, a, c, b.
    ASSERT_TRUE(store.moveSession(a, c, SessionStore::ListPlacement::Before));
    const QString d = createSpace("D", 4);
    store.setColor(b, "#8AA05A");
    store.setDescription(b, "desc");
    store.setBaseDir(b, "/base");
    store.archive(b, at(5));
    setSources(b, {"/one"});
    queue->write([&](Database &db) {
        SessionRecord record = *SessionRecord::fetchOne(db, b);
        record.sourceFileTypes = {{"/one", {FileType::Image}}};
        record.update(db);
    });

    const std::vector<WorkspaceSummary> summaries = WorkspaceSummary::loadAll(queue);
    QStringList ids;
    for (const WorkspaceSummary &summary : summaries)
        ids.append(summary.id);
    EXPECT_EQ(ids, QStringList({d, a, c, b}));

    // Fields left unset keep their defaults, which must match a space without cards. The creation
    // time is minute 2, when b was made, not the archiving at minute 5.
    WorkspaceSummary expected;
    expected.id = b;
    expected.name = "B";
    expected.source = "/one";
    expected.status = SessionRecord::Status::Archived;
    expected.color = "#8AA05A";
    expected.spaceDescription = "desc";
    expected.baseDir = "/base";
    expected.defaultBaseDir = "/one";
    expected.sourcePaths = {"/one"};
    expected.sourceFileTypes = {{"/one", {FileType::Image}}};
    expected.createdAt = at(2);
    EXPECT_EQ(summaries.back(), expected);
    EXPECT_EQ(WorkspaceSummary::load(queue, b), expected);
}

TEST_F(WorkspaceSummaries, LoadOfAnUnknownSpaceThrowsSessionNotFound)
{
    expectStoreError([&] { WorkspaceSummary::load(queue, "GONE"); },
                     SessionStore::StoreError::sessionNotFound("GONE"));
    EXPECT_TRUE(WorkspaceSummary::loadAll(queue).empty());
}

TEST(WorkspaceSummaryRailInitial, FirstCharacterOfTheTrimmedNameUpperCased)
{
    struct Case
    {
        QString name;
        QString initial;
    };
    // A character here is what a reader sees as one: the e keeps its combining accent, and the
    // emoji keeps both of its UTF-16 units. Upper-casing may lengthen it, as ß gives SS. A name of
    // nothing but white space gives a question mark.
    const std::vector<Case> cases = {
        {"  alpha", "A"},  {"", "?"},      {" \n\t ", "?"},
        {"中文空间", "中"}, {"ßtraße", "SS"}, {QString::fromUtf8("e\u0301clair"), QString::fromUtf8("E\u0301")},
        {QString::fromUtf8("\U0001F600 fun"), QString::fromUtf8("\U0001F600")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WorkspaceSummary::railInitial(c.name), c.initial) << c.name.toStdString();
        WorkspaceSummary summary;
        summary.name = c.name;
        EXPECT_EQ(summary.railInitial(), c.initial);
    }
}

// The space lists' texts come from the core catalogs in the interface language; they once went to a catalog
// context that nothing installed, so an English reader saw them in Chinese.
TEST(WorkspaceSummaryLocalizationTexts, FollowTheInterfaceLanguage)
{
    // The languages are replaced before the context is taken, so that it is made for English. The
    // former list is kept for the restore at the end.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
    const auto context = WorkspaceSummaryLocalization::Context::current();
    EXPECT_EQ(WorkspaceSummary::fallbackSpaceName(), "Space");
    EXPECT_EQ(context.localized(WorkspaceSummaryLocalization::Key::NoSource), "No source");
    EXPECT_EQ(context.localized(WorkspaceSummaryLocalization::Key::MultipleSources), "%lld sources");
    EXPECT_EQ(context.locale.language(), QLocale::English);
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

TEST(WorkspaceSummaryLocalizationTexts, FallBackToTheirSourceTexts)
{
    // With the fallback bundle in place the source texts themselves come back, with the number's
    // placeholder still unfilled.
    const auto previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback());
    EXPECT_EQ(WorkspaceSummary::fallbackSpaceName(), "空间");
    const auto context = WorkspaceSummaryLocalization::Context::current();
    EXPECT_EQ(context.localized(WorkspaceSummaryLocalization::Key::NoSource), "无来源");
    EXPECT_EQ(context.localized(WorkspaceSummaryLocalization::Key::MultipleSources), "%lld 个来源");
    KitLocalization::replaceBundleForTesting(previous);
}

} // namespace
} // namespace zelvo
