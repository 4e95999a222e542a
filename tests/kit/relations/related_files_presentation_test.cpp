/*
 * Checks how stored relation groups, associations and file references become the rows shown for
 * one selected file. The tests fill the fixture's three containers, pass the id of the selected
 * file to make, and compare the order, names and directions of the rows that come back. The
 * containers are read at the time of the call, so a test can add data and call make again, or ask
 * for another selected file over the same data.
 */
#include "kit/relations/related_files_presentation.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = RelationGroupRecord::Kind;
using Status = RelationGroupRecord::Status;
using Role = RelationMemberRecord::Role;
using RefStatus = FileRefRecord::Status;
using Direction = RelatedFileAssociation::Direction;

// Times count from one fixed UTC instant, so at(7) is 10:07 and expected values depend neither on
// the clock nor on the local time zone.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
}

class RelatedFilesPresentationTest : public ::testing::Test
{
protected:
    void addRef(const QString &id, const QString &path, RefStatus status = RefStatus::Ok)
    {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        ref.status = status;
        refs.insert(id, ref);
    }

    // The key feeds both the natural key and the id, which is why expected ids read "G-" plus the
    // key. Members carry no role and keep the order given, so a test can pass them unsorted and
    // see them rearranged. A test that wants an explanation built from evidence must change
    // createdBy to "engine" and set the evidence afterwards.
    static RelationGroupWithMembers group(const QString &key, Status status, const QStringList &members,
                                          int updatedMinute = 0, Kind kind = Kind::Duplicate)
    {
        RelationGroupWithMembers result;
        result.group.id = "G-" + key;
        result.group.kind = kind;
        result.group.status = status;
        result.group.naturalKey = key;
        result.group.explain = "stored";
        result.group.createdBy = "user"; // explanations are shown as stored
        result.group.createdAt = at(0);
        result.group.updatedAt = at(updatedMinute);
        for (const QString &member : members)
            result.members.append({result.group.id, member, std::nullopt});
        return result;
    }

    static AssociationRecord association(const QString &id, const QString &from, const QString &to,
                                         AssociationRecord::Direction direction, int minute)
    {
        AssociationRecord record;
        record.id = id;
        record.sessionId = "S";
        record.fromRefId = from;
        record.toRefId = to;
        record.direction = direction;
        record.createdBy = "user";
        record.createdAt = at(minute);
        return record;
    }

    RelatedFilesPresentation make(const QString &selected)
    {
        RelatedFilesLocalization::Context context;
        context.locale = QLocale(QStringLiteral("en"));
        // Returns the source text unchanged and ignores the count, so expected explanations are
        // written in the source language although the locale is English.
        context.localized = [](const char *source, std::optional<qint64>) { return QString::fromUtf8(source); };
        return RelatedFilesPresentation::make(selected, groups, associations, refs, context);
    }

    static QStringList names(const QList<RelatedFileMember> &members)
    {
        QStringList result;
        for (const RelatedFileMember &member : members)
            result.append(member.name);
        return result;
    }

    static QStringList ids(const QList<RelatedFileGroup> &rows)
    {
        QStringList result;
        for (const RelatedFileGroup &row : rows)
            result.append(row.id);
        return result;
    }

    QHash<QString, FileRefRecord> refs;
    QList<RelationGroupWithMembers> groups;
    std::vector<AssociationRecord> associations;
};

TEST_F(RelatedFilesPresentationTest, WorkedExample)
{
    addRef("S", "/f/s.txt");
    addRef("A", "/f/a.txt");
    addRef("B", "/f/b.txt");
    // The later association comes first in the input, but the result must start with the one of
    // minute 1. A Backward record from B to S points from S to B, so seen from S it is Outgoing,
    // just like the Forward record from S to A.
    associations = {association("2", "B", "S", AssociationRecord::Direction::Backward, 5),
                    association("1", "S", "A", AssociationRecord::Direction::Forward, 1)};
    // The selected file is listed second here and must still come first in the row.
    RelationGroupWithMembers duplicate = group("duplicate:x", Status::Confirmed, {"A", "S"}, 7);
    // With "engine" as creator and this evidence, the row shows a generated explanation in place
    // of the text "stored".
    duplicate.group.createdBy = "engine";
    duplicate.group.evidence = R"({"contentHash":"abc","names":["a.txt","s.txt"],"sizeBytes":3})";
    groups = {duplicate};

    const auto result = make("S");
    ASSERT_EQ(result.associations.size(), 2);
    EXPECT_EQ(result.associations[0].other.name, "a.txt");
    EXPECT_EQ(result.associations[0].direction, Direction::Outgoing);
    EXPECT_EQ(result.associations[1].other.name, "b.txt");
    EXPECT_EQ(result.associations[1].direction, Direction::Outgoing);
    EXPECT_EQ(result.associations[1].other.role, std::nullopt);

    ASSERT_EQ(result.relationships.size(), 1);
    const RelatedFileGroup &row = result.relationships.first();
    EXPECT_EQ(names(row.members), QStringList({"s.txt", "a.txt"}));
    EXPECT_EQ(row.explain, "字节完全一致（共 2 份）");
    // The confirmation time is the group's updatedAt, minute 7, and not its createdAt, minute 0.
    EXPECT_EQ(row.confirmedAt, at(7));
    EXPECT_TRUE(result.suggestions.isEmpty());
}

TEST_F(RelatedFilesPresentationTest, SegmentsAndOrder)
{
    addRef("S", "/f/s");
    addRef("A", "/f/a");
    // The groups share members and kind, so status alone decides the segment: Asserted and
    // Confirmed become relationships, Proposed becomes suggestions, Dismissed disappears. In the
    // relationships, keys and times both ascend, so this data does not tell the two orders apart.
    groups = {
        group("version_cluster:1", Status::Asserted, {"S", "A"}, 9),
        group("duplicate:1", Status::Asserted, {"S", "A"}, 1),
        group("file_set:1", Status::Confirmed, {"S", "A"}, 3),
        group("p-old", Status::Proposed, {"S", "A"}, 1),
        group("p-new", Status::Proposed, {"S", "A"}, 8),
        group("p-b", Status::Proposed, {"S", "A"}, 4),
        group("p-a", Status::Proposed, {"S", "A"}, 4),
        group("dismissed", Status::Dismissed, {"S", "A"}, 9),
    };
    const auto result = make("S");
    EXPECT_EQ(ids(result.relationships), QStringList({"G-duplicate:1", "G-file_set:1", "G-version_cluster:1"}));
    // Newest first by update time: minutes 8, 4, 4, 1. The tie at minute 4 is settled by key,
    // which puts p-a before p-b although it was added later.
    EXPECT_EQ(ids(result.suggestions), QStringList({"G-p-new", "G-p-a", "G-p-b", "G-p-old"}));
    // An Asserted group has an updatedAt too, but only a Confirmed one reports it as a
    // confirmation time.
    EXPECT_EQ(result.relationships[0].confirmedAt, std::nullopt);
    EXPECT_EQ(result.relationships[1].confirmedAt, at(3));
}

TEST_F(RelatedFilesPresentationTest, MembersSelectedFirstThenByNameCaseInsensitively)
{
    addRef("Z", "/f/z.txt");
    addRef("B", "/f/b.txt");
    addRef("A", "/f/A.txt");
    addRef("a2", "/g/a.txt");
    addRef("A1", "/h/A.txt");
    groups = {group("k1", Status::Asserted, {"B", "A", "Z"}), group("k2", Status::Asserted, {"a2", "A1", "Z"})};
    const auto result = make("Z");
    ASSERT_EQ(result.relationships.size(), 2);
    // "z.txt" leads because it is selected. "A.txt" and "b.txt" follow by name.
    EXPECT_EQ(names(result.relationships[0].members), QStringList({"z.txt", "A.txt", "b.txt"}));
    QStringList second;
    for (const auto &member : result.relationships[1].members)
        second.append(member.refId);
    // Both other names are equal once case is ignored, so ids are compared instead of names. A1
    // comes first whether the tie is broken by exact name or by id.
    EXPECT_EQ(second, QStringList({"Z", "A1", "a2"}));
}

TEST_F(RelatedFilesPresentationTest, GroupsWithoutAnotherResolvedMemberYieldNoRow)
{
    addRef("S", "/f/s");
    addRef("A", "/f/a");
    addRef("B", "/f/b", RefStatus::Missing);
    // The ids starting with "gone" have no entry in refs and drop out. That leaves one member,
    // none, and two, and a row needs a member besides the selected file.
    groups = {
        group("only-selected", Status::Asserted, {"S", "gone"}),
        group("all-gone", Status::Asserted, {"gone1", "gone2"}),
        group("two", Status::Asserted, {"S", "gone", "A"}),
    };
    groups.last().group.createdBy = "engine";
    // The evidence names three files but only two members resolve. The expected text says 2, so
    // the count follows the members shown and not the evidence.
    groups.last().group.evidence = R"({"contentHash":"abc","names":["a","s","x"],"sizeBytes":3})";
    const auto result = make("S");
    ASSERT_EQ(ids(result.relationships), QStringList({"G-two"}));
    EXPECT_EQ(result.relationships.first().members.size(), 2);
    EXPECT_EQ(result.relationships.first().explain, "字节完全一致（共 2 份）");
}

TEST_F(RelatedFilesPresentationTest, NamesPreviewAndAssociationDirections)
{
    addRef("S", "/a/b/c.txt");
    addRef("E", "");
    addRef("M", "/x/m", RefStatus::Missing);
    addRef("T", "/x/t", RefStatus::Trashed);
    addRef("R", "/x/r", RefStatus::Relocated);
    // From S the first four give Undirected, Incoming, Incoming and Outgoing: M to S Forward and S
    // to T Backward both point at S, while R to S Backward points away from it. The fifth has an
    // unresolved end and the sixth does not touch S, so neither yields a row.
    associations = {
        association("1", "S", "E", AssociationRecord::Direction::None, 1),
        association("2", "M", "S", AssociationRecord::Direction::Forward, 2),
        association("3", "S", "T", AssociationRecord::Direction::Backward, 3),
        association("4", "R", "S", AssociationRecord::Direction::Backward, 4),
        association("5", "S", "gone", AssociationRecord::Direction::None, 5),
        association("6", "M", "T", AssociationRecord::Direction::None, 6),
    };
    const auto result = make("S");
    ASSERT_EQ(result.associations.size(), 4);
    // A reference with an empty path still gets its row, with an empty name.
    EXPECT_EQ(result.associations[0].other.name, "");
    EXPECT_EQ(result.associations[0].direction, Direction::Undirected);
    EXPECT_EQ(result.associations[1].direction, Direction::Incoming);
    // Missing and Trashed files cannot be previewed, while a Relocated one still can.
    EXPECT_FALSE(result.associations[1].other.canPreview());
    EXPECT_EQ(result.associations[2].direction, Direction::Incoming);
    EXPECT_FALSE(result.associations[2].other.canPreview());
    EXPECT_EQ(result.associations[3].direction, Direction::Outgoing);
    EXPECT_TRUE(result.associations[3].other.canPreview());

    // The same record read from its other end: S is now the other file, and its name is the last
    // part of its path.
    const auto fromE = make("E");
    ASSERT_EQ(fromE.associations.size(), 1);
    EXPECT_EQ(fromE.associations[0].other.name, "c.txt");
    EXPECT_EQ(fromE.associations[0].direction, Direction::Undirected);
}

TEST_F(RelatedFilesPresentationTest, Emptiness)
{
    EXPECT_TRUE(RelatedFilesPresentation::empty().isEmpty());
    // Nothing has been added yet, so an unknown selected id must give an empty result and not an
    // error.
    EXPECT_TRUE(make("S").isEmpty());
    addRef("S", "/s");
    addRef("A", "/a");
    groups = {group("p", Status::Proposed, {"S", "A"})};
    // A single suggestion is enough to make the presentation non-empty.
    EXPECT_FALSE(make("S").isEmpty());
}

} // namespace
} // namespace zelvo
