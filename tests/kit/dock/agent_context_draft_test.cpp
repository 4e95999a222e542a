/*
 * Checks what a hand-off draft takes from a canvas snapshot, which selections it refuses, and
 * whether its JSON form reads back unchanged. The fixture builds one small tree of groups and
 * cards in memory, with invented paths, and the tests alter that snapshot before they pass it to
 * the capture helper. Results are compared as lists of ids, so order counts as much as membership.
 * Refusals sit in one table, where a row pairs a change to the snapshot with the exact failure
 * expected. Separate checks cover client lookup and the keys of targets.
 */
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/json_decoding_error.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/dock/agent_context_draft_json.h"
#include "kit/dock/agent_context_failure.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

/// A space of groups G1 ⊃ G2 ⊃ G3 (G3 a grandchild of G1), a sibling G1b of G2, and cards:
/// c3 and c1 in G1 (ids out of canvas order), c2 in G2, c4 in G3, loose c5; files f1…f5.
class CaptureFixture : public ::testing::Test
{
protected:
    // The order of these calls matters beyond the ids: G1 has to stay the first group and c3 the
    // first card, because rows of the failure table reach them as groups[0] and cards.at(0). G1b
    // is added after G2 so that a result sorted by id differs from one in insertion order.
    CaptureFixture()
    {
        addGroup(QStringLiteral("G1"), std::nullopt, QStringLiteral("note one"));
        addGroup(QStringLiteral("G2"), QStringLiteral("G1"));
        addGroup(QStringLiteral("G3"), QStringLiteral("G2"));
        addGroup(QStringLiteral("G1b"), QStringLiteral("G1"));
        addCard(QStringLiteral("c3"), QStringLiteral("f3"), QStringLiteral("G1"));
        addCard(QStringLiteral("c1"), QStringLiteral("f1"), QStringLiteral("G1"));
        addCard(QStringLiteral("c2"), QStringLiteral("f2"), QStringLiteral("G2"));
        addCard(QStringLiteral("c4"), QStringLiteral("f4"), QStringLiteral("G3"));
        addCard(QStringLiteral("c5"), QStringLiteral("f5"), std::nullopt);
    }

    void addGroup(const QString &id, std::optional<QString> parent, std::optional<QString> note = std::nullopt)
    {
        GroupRecord group;
        group.id = id;
        group.sessionId = QStringLiteral("S");
        group.name = QStringLiteral("name ") + id;
        group.parentId = std::move(parent);
        group.note = std::move(note);
        snapshot.groups.append(group);
    }

    void addCard(const QString &id, const QString &refId, std::optional<QString> groupId)
    {
        CardRecord card;
        card.id = id;
        card.sessionId = QStringLiteral("S");
        card.fileRefId = refId;
        card.groupId = std::move(groupId);
        snapshot.cards.append(card);
        // Two cards may share one file. The second card then keeps the reference already stored,
        // including any status a test has set on it.
        if (!snapshot.refsById.contains(refId)) {
            FileRefRecord ref;
            ref.id = refId;
            ref.currentPath = QStringLiteral("/data/") + refId + QStringLiteral(".txt");
            ref.originalPath = ref.currentPath;
            snapshot.refsById.insert(refId, ref);
        }
    }

    // The selection comes in one of three forms: URLs, a group, or cards. An absent group or card
    // list means that form was not used, while a present but empty card list is a selection of
    // nothing and fails. Notes are keyed by file reference id, not by card id.
    AgentContextDraft capture(const QList<QUrl> &urls, std::optional<QString> group,
                              std::optional<QStringList> cards, const QHash<QString, QString> &notes = {}) const
    {
        return AgentContextDraft::capture(AgentContextClient::Codex, QStringLiteral("/apps/codex.desktop"),
                                          QStringLiteral("Space"), snapshot, urls, group, cards, notes);
    }

    static QStringList fileIds(const AgentContextDraft &draft)
    {
        QStringList ids;
        for (const auto &file : draft.files)
            ids.append(file.reference.id);
        return ids;
    }
    static QStringList groupIds(const AgentContextDraft &draft)
    {
        QStringList ids;
        for (const auto &group : draft.groups)
            ids.append(group.id);
        return ids;
    }

    // Tests change this in place before capturing. GoogleTest builds a new fixture for each test,
    // so no change reaches the next one.
    CanvasSnapshot snapshot;
};

// Cards were added as c3, c1, c2, so the expected f1, f2, f3 shows sorting by id rather than
// canvas order.
TEST_F(CaptureFixture, GroupHandOffTakesDirectAndChildCardsByIdWithAncestorsAndDirectChildren)
{
    const AgentContextDraft draft = capture({}, QStringLiteral("G1"), std::nullopt);
    // c1, c2, c3 by id; c4 lies in a grandchild and is no member.
    EXPECT_EQ(fileIds(draft), (QStringList{"f1", "f2", "f3"}));
    // G1 itself, its direct children G1b (empty) and G2; not the grandchild G3.
    EXPECT_EQ(groupIds(draft), (QStringList{"G1", "G1b", "G2"}));
    // f2 came in through c2, which lies in G2. The file keeps that group even though G1 was the
    // one handed over.
    EXPECT_EQ(draft.files.at(1).groupID, QStringLiteral("G2"));
    EXPECT_EQ(draft.groups.at(0).note, QStringLiteral("note one"));
    EXPECT_EQ(draft.groups.at(2).parentID, QStringLiteral("G1"));
    EXPECT_EQ(draft.spaceName, QStringLiteral("Space"));
    EXPECT_FALSE(draft.id.isNull());
}

// Traced through: c5 gives f5, c4 gives f4, c6 is skipped because it shows f4 again, and c1 gives
// f1. Walking up from c4 adds G3, G2 and G1. G1b stays out, since the skipped c6 was the one
// selected card in it.
TEST_F(CaptureFixture, CardHandOffKeepsSelectionOrderTakesEachFileOnceAndWalksUpTheGroups)
{
    addCard(QStringLiteral("c6"), QStringLiteral("f4"), QStringLiteral("G1b"));
    const AgentContextDraft draft = capture(
        {}, std::nullopt, QStringList{"c5", "c4", "c6", "c1"}, {{QStringLiteral("f4"), QStringLiteral("look")}});
    EXPECT_EQ(fileIds(draft), (QStringList{"f5", "f4", "f1"}));
    // The first card of f4 decides its group.
    EXPECT_EQ(draft.files.at(1).groupID, QStringLiteral("G3"));
    EXPECT_EQ(draft.files.at(1).note, QStringLiteral("look"));
    EXPECT_FALSE(draft.files.at(0).groupID.has_value());
    EXPECT_FALSE(draft.files.at(0).note.has_value());
    EXPECT_EQ(groupIds(draft), (QStringList{"G1", "G2", "G3"}));
}

// Both URLs spell a recorded path differently: "/data/./f2.txt" has to match "/data/f2.txt", and
// "/data//f5.txt" has to match "/data/f5.txt". Comparing the raw strings would find neither card.
TEST_F(CaptureFixture, UrlHandOffKeepsUrlOrderAndComparesStandardizedPaths)
{
    const AgentContextDraft draft = capture(
        {QUrl::fromLocalFile(QStringLiteral("/data/./f2.txt")), QUrl::fromLocalFile(QStringLiteral("/data//f5.txt"))},
        std::nullopt, std::nullopt);
    EXPECT_EQ(fileIds(draft), (QStringList{"f2", "f5"}));
}

// Relocated is a usable state, unlike Missing and Trashed, which the failure table expects to be
// refused.
TEST_F(CaptureFixture, RelocatedReferencesPass)
{
    snapshot.refsById[QStringLiteral("f1")].status = FileRefRecord::Status::Relocated;
    EXPECT_EQ(fileIds(capture({}, std::nullopt, QStringList{"c1"})), QStringList{"f1"});
}

// One refused capture: the change is applied to the fixture's snapshot first, then urls, group and
// cards go to the capture helper as they stand.
struct CaptureFailureCase
{
    const char *name;
    std::function<void(CanvasSnapshot &)> change;
    QList<QUrl> urls;
    std::optional<QString> group;
    std::optional<QStringList> cards;
    AgentContextFailure expected;
};

// A failure is compared as a whole, so rows about one file also fix the path it reports. In the
// "missing file" row c5 is fine and c1 is not, so the path must be that of f1.
TEST_F(CaptureFixture, FailuresName)
{
    using Case = AgentContextFailure::Case;
    const auto none = [](CanvasSnapshot &) {};
    const auto url = [](const char *path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    const QList<CaptureFailureCase> cases{
        {"group with cards only in a grandchild",
         [](CanvasSnapshot &s) {
             // Moving the cards of G1 and G2 down to G3 leaves G1 with no direct or child member.
             // G3 does hold cards, but a grandchild does not count, so the selection is empty.
             for (CardRecord &card : s.cards)
                 if (card.groupId == QStringLiteral("G2") || card.groupId == QStringLiteral("G1"))
                     card.groupId = QStringLiteral("G3");
         },
         {}, QStringLiteral("G1"), std::nullopt,
         AgentContextFailure(Case::EmptySelection)},
        {"group without cards", none, {}, QStringLiteral("G1b"), std::nullopt,
         AgentContextFailure(Case::EmptySelection)},
        {"empty card list wins over URLs", none, {url("/data/f1.txt")}, std::nullopt, QStringList{},
         AgentContextFailure(Case::EmptySelection)},
        {"unknown group", none, {}, QStringLiteral("nope"), std::nullopt, AgentContextFailure(Case::InvalidSelection)},
        {"unknown card", none, {}, std::nullopt, QStringList{"c1", "nope"}, AgentContextFailure(Case::InvalidSelection)},
        {"URL that is no file URL", none, {QUrl(QStringLiteral("https://x/data/f1.txt"))}, std::nullopt, std::nullopt,
         AgentContextFailure(Case::InvalidSelection)},
        {"URL of a file not on the canvas", none, {url("/data/other.txt")}, std::nullopt, std::nullopt,
         AgentContextFailure(Case::InvalidSelection)},
        {"URL of a file placed twice",
         [](CanvasSnapshot &s) {
             // The copy keeps the fileRefId of c3, so f3 now has two cards, c3 and c9. A URL names
             // a file and not a card, so it can no longer say which of the two is meant.
             CardRecord again = s.cards.at(0);
             again.id = QStringLiteral("c9");
             s.cards.append(again);
         },
         {url("/data/f3.txt")}, std::nullopt, std::nullopt, AgentContextFailure(Case::InvalidSelection)},
        {"reference gone", [](CanvasSnapshot &s) { s.refsById.remove(QStringLiteral("f1")); }, {}, std::nullopt,
         QStringList{"c1"}, AgentContextFailure(Case::InvalidSelection)},
        {"missing file",
         [](CanvasSnapshot &s) { s.refsById[QStringLiteral("f1")].status = FileRefRecord::Status::Missing; }, {},
         std::nullopt, QStringList{"c5", "c1"}, AgentContextFailure(Case::UnavailableFile, "/data/f1.txt")},
        {"trashed file",
         [](CanvasSnapshot &s) { s.refsById[QStringLiteral("f5")].status = FileRefRecord::Status::Trashed; }, {},
         std::nullopt, QStringList{"c5"}, AgentContextFailure(Case::UnavailableFile, "/data/f5.txt")},
        {"folder card",
         [](CanvasSnapshot &s) { s.refsById[QStringLiteral("f5")].itemKind = FileRefRecord::ItemKind::Directory; },
         {}, std::nullopt, QStringList{"c5"}, AgentContextFailure(Case::UnsupportedFile, "/data/f5.txt")},
        {"parent not in the snapshot",
         [](CanvasSnapshot &s) { s.groups[0].parentId = QStringLiteral("ghost"); }, {}, std::nullopt,
         QStringList{"c1"}, AgentContextFailure(Case::InvalidSelection)},
        {"parent cycle", [](CanvasSnapshot &s) { s.groups[0].parentId = QStringLiteral("G3"); }, {}, std::nullopt,
         QStringList{"c2"}, AgentContextFailure(Case::InvalidSelection)},
    };
    for (const CaptureFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the one snapshot and must each start from the untouched tree, so it is copied
        // here and put back after the capture.
        CanvasSnapshot original = snapshot;
        c.change(snapshot);
        try {
            capture(c.urls, c.group, c.cards);
            ADD_FAILURE() << "no failure";
        } catch (const AgentContextFailure &failure) {
            EXPECT_EQ(failure, c.expected) << failure.what();
        }
        snapshot = original;
    }
}

TEST(AgentContextValues, ClientsTargetsAndKeys)
{
    EXPECT_EQ(agentContextClientFromBundleIdentifier(u"com.openai.codex"), AgentContextClient::Codex);
    EXPECT_EQ(agentContextClientFromBundleIdentifier(u"com.anthropic.claudefordesktop"), AgentContextClient::Cowork);
    EXPECT_FALSE(agentContextClientFromBundleIdentifier(u"com.openai.chat"));
    // Identifiers are matched exactly, case included.
    EXPECT_FALSE(agentContextClientFromBundleIdentifier(u"COM.OPENAI.CODEX"));
    EXPECT_FALSE(agentContextClientFromRawValue(u"claude"));
    EXPECT_EQ(agentContextClientName(AgentContextClient::Codex), QStringLiteral("ChatGPT"));

    const QUuid id(QStringLiteral("A1B2C3D4-0000-4000-8000-00000000ABCD"));
    // The history key comes from the task id alone, in lower case and without braces. Targets that
    // differ in the other two fields therefore share a history while still comparing as unequal.
    const AgentContextTarget one = AgentContextTarget::existingTask({id, std::nullopt, QStringLiteral("/w")});
    const AgentContextTarget two = AgentContextTarget::existingTask({id, QStringLiteral("t"), QStringLiteral("/v")});
    EXPECT_EQ(one.historyKey(), QStringLiteral("a1b2c3d4-0000-4000-8000-00000000abcd"));
    EXPECT_EQ(one.historyKey(), two.historyKey());
    EXPECT_NE(one, two);
    EXPECT_EQ(AgentContextTarget::newTask().historyKey(), QStringLiteral("new"));
}

TEST_F(CaptureFixture, DraftJsonReadsBackWhatItWrites)
{
    // The explicit length is needed because the data begins with a zero byte, at which a plain C
    // string would end. It makes the round trip cover binary content.
    snapshot.refsById[QStringLiteral("f2")].bookmarkData = QByteArray("\x00\x01bookmark", 10);
    snapshot.refsById[QStringLiteral("f2")].inode = 42;
    snapshot.refsById[QStringLiteral("f2")].volumeUUID = QStringLiteral("VOL");
    snapshot.refsById[QStringLiteral("f2")].itemKind = FileRefRecord::ItemKind::File;
    const AgentContextDraft draft =
        capture({}, QStringLiteral("G1"), std::nullopt, {{QStringLiteral("f2"), QStringLiteral("注意")}});
    const nlohmann::json json = agentContextDraftJson(draft);
    // f1 has no note and G1 no parent. A missing value is left out of the object rather than
    // written as null.
    EXPECT_FALSE(json["files"][0].contains("note"));
    EXPECT_FALSE(json["groups"][0].contains("parentID"));
    // Going through dump and parse tests the actual text, including the non-ASCII note and the
    // binary bookmark, and not just the values in memory.
    EXPECT_EQ(agentContextDraftFromJson(nlohmann::json::parse(json.dump())), draft);

    // Each broken form starts from a fresh copy of the good JSON, so a single defect accounts for
    // the exception. The second defect lies two levels down, in the reference of a file.
    nlohmann::json broken = json;
    broken["client"] = "claude";
    EXPECT_THROW(agentContextDraftFromJson(broken), JsonDecodingError);
    broken = json;
    broken["files"][0]["reference"].erase("currentPath");
    EXPECT_THROW(agentContextDraftFromJson(broken), JsonDecodingError);
}

} // namespace
} // namespace zelvo
