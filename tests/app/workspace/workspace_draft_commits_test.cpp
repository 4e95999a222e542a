// The draft of a space's name and description and the rules by which the settings panel stores it: clean and dirty,
// refreshing while clean, the commits with their trim, base and permission checks, closing and discarding.

#include "app/window/space_editor_draft.h"
#include "app/window/space_editor_host.h"
#include "app/workspace/workspace_draft_commits.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// Commits over a draft whose stores record what they were sent and answer `answer`.
struct CommitsFixture
{
    // Draft, stored name and stored description start out in agreement, so a case only has to
    // change the one thing it is about.
    CommitsFixture(const QString &name, const std::optional<QString> &description)
        : draft(std::make_shared<WorkspaceEditorDraft>(name, description))
    {
        // The fixture and the commits share one draft: a test types through f.draft and sees there
        // the base and failure flag that the commits set.
        commits.draft = draft;
        commits.initialName = name;
        commits.initialDescription = description;
        // The lambdas keep a pointer to the fixture, so it must stay where it was built. They read
        // the answer when called, which lets a test set it after construction.
        commits.onCommitName = [this](const QString &sent) {
            names.append(sent);
            return answeredAtOnce(nameAnswer);
        };
        commits.onCommitDescription = [this](const std::optional<QString> &sent) {
            descriptions.append(sent);
            return answeredAtOnce(descriptionAnswer);
        };
    }

    std::shared_ptr<WorkspaceEditorDraft> draft;
    WorkspaceDraftCommits commits;
    QStringList names;
    // One entry without a value means the store was told to clear the description; an empty list
    // means it was not called.
    QList<std::optional<QString>> descriptions;
    bool nameAnswer = true;
    bool descriptionAnswer = true;
};

// The comparison is exact, with no trimming or case folding, so "Trip " and "trip" are both
// changes. Only a missing stored description and an empty field count as equal.
TEST(WorkspaceEditorDraftTest, CleanWhenTheTextsEqualTheStoredOnesAndNoDescriptionCountsAsEmpty)
{
    struct Case
    {
        const char *name;
        QString typedName;
        QString typedDescription;
        bool clean;
    };
    const Case cases[] = {
        {"untouched", QStringLiteral("Trip"), QString(), true},
        {"trailing space is a change", QStringLiteral("Trip "), QString(), false},
        {"case is a change", QStringLiteral("trip"), QString(), false},
        {"a description typed", QStringLiteral("Trip"), QStringLiteral(" "), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceEditorDraft draft(QStringLiteral("Trip"), std::nullopt);
        draft.setName(c.typedName);
        draft.setDescription(c.typedDescription);
        EXPECT_EQ(draft.isClean(), c.clean);
    }
}

TEST(WorkspaceEditorDraftTest, RefreshTakesTheStoredValuesOnlyWhileCleanAndClearsTheFailure)
{
    WorkspaceEditorDraft draft(QStringLiteral("A"), std::nullopt);
    // The failure flag does not make a draft dirty: the refresh below still goes through and
    // clears it.
    draft.setSaveFailed(true);
    draft.refreshIfClean(QStringLiteral("B"), QStringLiteral("d"));
    EXPECT_EQ(draft.name(), QStringLiteral("B"));
    EXPECT_EQ(draft.baseDescription(), std::optional<QString>(QStringLiteral("d")));
    EXPECT_FALSE(draft.saveFailed());

    draft.setName(QStringLiteral("typing"));
    draft.setSaveFailed(true);
    draft.refreshIfClean(QStringLiteral("C"), std::nullopt);
    EXPECT_EQ(draft.name(), QStringLiteral("typing"));
    // The base stays "B" although the stored name is now "C". That difference is what lets a later
    // name commit notice that the stored value moved under the typed text.
    EXPECT_EQ(draft.baseName(), QStringLiteral("B"));
    EXPECT_TRUE(draft.saveFailed());

    // Setting what a field already holds tells nobody.
    QSignalSpy changed(&draft, &WorkspaceEditorDraft::changed);
    draft.setName(QStringLiteral("typing"));
    draft.setSaveFailed(true);
    EXPECT_EQ(changed.count(), 0);
}

// A commit compares the trimmed text with the base first and succeeds without a store call when
// they match. Otherwise a blank name, missing permission or a stored name that differs from the
// base refuses it before the store is asked.
TEST(WorkspaceDraftCommitsTest, NameCommits)
{
    struct Case
    {
        const char *name;
        QString typed;
        bool canEdit;
        QString initialName; // what the host says is stored
        bool storeAnswers;
        bool result;
        QStringList sent;
        QString baseAfter;
        bool failedAfter;
    };
    const QString stored = QStringLiteral("Trip");
    // "  Trip " trims to "Trip", the base, so nothing is sent. " Holiday  " is sent as "Holiday",
    // which becomes the new base. When the store fails the name was sent too, but the base stays
    // "Trip", so the draft remains unsaved.
    const Case cases[] = {
        {"untouched sends nothing", stored, true, stored, true, true, {}, stored, false},
        {"spaces around the stored name send nothing", QStringLiteral("  Trip "), true, stored, true, true, {}, stored,
         false},
        {"trimmed name stored", QStringLiteral(" Holiday  "), true, stored, true, true, {QStringLiteral("Holiday")},
         QStringLiteral("Holiday"), false},
        {"blank refused", QStringLiteral("   "), true, stored, true, false, {}, stored, true},
        {"no edits now", QStringLiteral("Holiday"), false, stored, true, false, {}, stored, true},
        {"stored name changed under the draft", QStringLiteral("Holiday"), true, QStringLiteral("Renamed elsewhere"),
         true, false, {}, stored, true},
        {"store fails", QStringLiteral("Holiday"), true, stored, false, false, {QStringLiteral("Holiday")}, stored,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommitsFixture f(stored, std::nullopt);
        f.commits.canEdit = c.canEdit;
        // Overwriting the value set by the fixture plays a host whose stored name has moved on.
        f.commits.initialName = c.initialName;
        f.nameAnswer = c.storeAnswers;
        f.draft->setName(c.typed);
        // waitFor serves the event loop until the coroutine has finished and then returns its
        // result.
        EXPECT_EQ(QCoro::waitFor(f.commits.commitName()), c.result);
        EXPECT_EQ(f.names, c.sent);
        EXPECT_EQ(f.draft->baseName(), c.baseAfter);
        EXPECT_EQ(f.draft->saveFailed(), c.failedAfter);
        // The field keeps what was typed.
        EXPECT_EQ(f.draft->name(), c.typed);
    }
}

// Descriptions are not trimmed: three spaces are stored as three spaces. An empty field is sent as
// no value, and equals a stored description that is missing. The base check works as for names:
// with "Notes" as base and none reported as stored, nothing is sent.
TEST(WorkspaceDraftCommitsTest, DescriptionCommits)
{
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        QString typed;
        std::optional<QString> initialDescription;
        bool result;
        QList<std::optional<QString>> sent;
    };
    const std::optional<QString> notes = QStringLiteral("Notes");
    const Case cases[] = {
        {"none stays none", std::nullopt, QString(), std::nullopt, true, {}},
        {"spaces stored as typed", std::nullopt, QStringLiteral("   "), std::nullopt, true, {QStringLiteral("   ")}},
        {"cleared stores none", notes, QString(), notes, true, {std::nullopt}},
        {"stored description changed under the draft", notes, QStringLiteral("Other"), std::nullopt, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommitsFixture f(QStringLiteral("Trip"), c.stored);
        f.commits.initialDescription = c.initialDescription;
        f.draft->setDescription(c.typed);
        EXPECT_EQ(QCoro::waitFor(f.commits.commitDescription()), c.result);
        EXPECT_EQ(f.descriptions, c.sent);
        // The first entry may only be read when something was sent, and the "none stays none" case
        // succeeds with an empty list.
        if (c.result && !c.sent.isEmpty())
            EXPECT_EQ(f.draft->baseDescription(), c.sent.constFirst());
    }
}

// Both commits run even when the first one fails, and the close succeeds only if both do.
TEST(WorkspaceDraftCommitsTest, CloseCommitsBothAndStaysOpenWhenEitherFails)
{
    CommitsFixture f(QStringLiteral("Trip"), std::nullopt);
    f.draft->setName(QString());
    f.draft->setDescription(QStringLiteral("About"));
    // The blank name fails, the description is stored all the same.
    EXPECT_FALSE(QCoro::waitFor(f.commits.commitForClose()));
    EXPECT_EQ(f.descriptions, QList<std::optional<QString>>{QStringLiteral("About")});
    EXPECT_TRUE(f.draft->saveFailed());

    // Discarding takes the stored texts back; the failure stays for the next presentation to clear.
    f.commits.discard();
    EXPECT_EQ(f.draft->name(), QStringLiteral("Trip"));
    // The description returns to the initialDescription the commits still hold, which is none, and
    // not to the "About" that was just sent: no host has refreshed that value here.
    EXPECT_EQ(f.draft->description(), QString());
    EXPECT_TRUE(f.draft->saveFailed());
    // The restored texts need no store, so closing succeeds and the flag is cleared along the way.
    EXPECT_TRUE(QCoro::waitFor(f.commits.commitForClose()));
    EXPECT_FALSE(f.draft->saveFailed());
    // Neither close reached the name store: the blank name was refused before it and the restored
    // name equals the base.
    EXPECT_TRUE(f.names.isEmpty());
}

} // namespace
} // namespace zelvo
