/*
 * Checks how DuplicateDetector turns scan items and content hashes into relations of
 * byte-identical files. The tests fill FakeContentHashes, run detect() and compare the natural
 * keys, members and evidence with literals. They also read the list of questions asked, because a
 * hash should be asked for only when size, name and folder leave a file in the running. Relations
 * and their members must come out in a fixed order, whatever the order of the items.
 */
#include "tests/kit/relations/detector_fixture.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::item;

// The two hashes differ in their letter so that keys built from them sort kHashA before kHashB.
const QString kHashA = QString(64, u'a');
const QString kHashB = QString(64, u'b');

TEST(DuplicateDetector, IdenticalFilesOfOneSizeFormOneRelationOrderedByName)
{
    test::FakeContentHashes hashes;
    hashes.hashes = {{QStringLiteral("z.txt"), kHashA}, {QStringLiteral("a/b.txt"), kHashA},
                     {QStringLiteral("m.txt"), kHashA}, {QStringLiteral("other.txt"), kHashB}};
    // The three equal files are given as z, a/b, m, so the sorted result cannot come from the
    // input order. other.txt shares their size but not their hash, and unique.txt shares neither.
    const std::vector<RelationScanItem> items{item("z.txt", 2048), item("a/b.txt", 2048), item("m.txt", 2048),
                                              item("other.txt", 2048), item("unique.txt", 99)};
    const auto relations = DuplicateDetector().detect(items, hashes.lookup());
    // other.txt is alone with its hash, and one file makes no relation. The check is an ASSERT
    // because front() on an empty vector is undefined.
    ASSERT_EQ(relations.size(), 1u);
    const DetectedRelation &relation = relations.front();
    EXPECT_EQ(relation.kind, RelationGroupRecord::Kind::Duplicate);
    EXPECT_EQ(relation.naturalKey, QStringLiteral("duplicate:2048:") + kHashA);
    EXPECT_EQ(relation.explain, QString::fromUtf8("字节完全一致（共 3 份）"));
    EXPECT_EQ(test::memberIds(relation), (QStringList{"a/b.txt", "m.txt", "z.txt"}));
    for (const auto &role : test::memberRoles(relation))
        EXPECT_FALSE(role.has_value());
    // Compared as text, not as parsed JSON, so the order of the keys, the missing spaces and the
    // unescaped slash in a/b.txt are checked as well.
    EXPECT_EQ(relation.evidence,
              QStringLiteral(R"({"contentHash":")") + kHashA + QStringLiteral(R"(","names":["a/b.txt","m.txt","z.txt"],"sizeBytes":2048})"));
    // The fourth file of the same size was still asked; the file of a unique size never was.
    EXPECT_TRUE(hashes.asked.contains(QStringLiteral("other.txt")));
    EXPECT_FALSE(hashes.asked.contains(QStringLiteral("unique.txt")));
    // One question for each of the four files of 2048 bytes, so no file is asked for twice.
    EXPECT_EQ(hashes.asked.size(), 4);
}

TEST(DuplicateDetector, CasesThatNeverFormARelation)
{
    const struct
    {
        const char *name;
        std::vector<RelationScanItem> items;
    } cases[] = {
        {"empty files", {item("a.txt", 0), item("b.txt", 0)}},
        {"hidden files", {item(".a", 10), item(".b", 10)}},
        {"inside a package folder",
         {item(QStringLiteral("/x/Lib.photoslibrary/o"), QStringLiteral("a.jpg"), 10),
          item(QStringLiteral("/x/Lib.photoslibrary/o"), QStringLiteral("b.jpg"), 10)}},
        {"one without a hash", {item("a.txt", 10), item("nohash.txt", 10)}},
        {"different sizes", {item("a.txt", 10), item("b.txt", 11)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeContentHashes hashes;
        // Files of a case get the same hash, so differing content cannot be the reason that no
        // relation forms. nohash.txt stays out of the table and its lookup gives nullopt.
        for (const RelationScanItem &i : c.items) {
            if (i.refId != QLatin1String("nohash.txt"))
                hashes.hashes.insert(i.refId, kHashA);
        }
        EXPECT_TRUE(DuplicateDetector().detect(c.items, hashes.lookup()).empty());
        // Only in this case do two visible, non-empty files share a size, 10, so only here is a
        // question needed. The other cases must be settled without reading content.
        if (QLatin1String(c.name) != QLatin1String("one without a hash")) {
            EXPECT_TRUE(hashes.asked.isEmpty());
        }
    }
}

TEST(DuplicateDetector, TwoSetsOfOneSizeAndEqualHashesOfTwoSizesAreSeparateRelationsInKeyOrder)
{
    test::FakeContentHashes hashes;
    hashes.hashes = {{QStringLiteral("b1"), kHashB}, {QStringLiteral("b2"), kHashB}, {QStringLiteral("a1"), kHashA},
                     {QStringLiteral("a2"), kHashA}, {QStringLiteral("c1"), kHashA}, {QStringLiteral("c2"), kHashA}};
    const std::vector<RelationScanItem> items{item("b1", 50), item("a1", 50), item("b2", 50), item("a2", 50),
                                              item("c1", 7),  item("c2", 7)};
    const auto relations = DuplicateDetector().detect(items, hashes.lookup());
    ASSERT_EQ(relations.size(), 3u);
    // Relations are ordered by key as text: "duplicate:50:" comes before "duplicate:7:" because
    // '5' sorts before '7', although 50 is the larger size. Within size 50 the hash decides.
    EXPECT_EQ(relations[0].naturalKey, QStringLiteral("duplicate:50:") + kHashA);
    EXPECT_EQ(relations[1].naturalKey, QStringLiteral("duplicate:50:") + kHashB);
    EXPECT_EQ(relations[2].naturalKey, QStringLiteral("duplicate:7:") + kHashA);
    EXPECT_EQ(test::memberIds(relations[0]), (QStringList{"a1", "a2"}));
}

TEST(DuplicateDetector, TheResultDoesNotDependOnInputOrder)
{
    test::FakeContentHashes hashes;
    hashes.hashes = {{QStringLiteral("x"), kHashA}, {QStringLiteral("y"), kHashA}, {QStringLiteral("p"), kHashB},
                     {QStringLiteral("q"), kHashB}};
    std::vector<RelationScanItem> items{item("x", 5), item("p", 9), item("y", 5), item("q", 9)};
    const auto forward = DuplicateDetector().detect(items, hashes.lookup());
    // Reversing x, p, y, q gives q, y, p, x, which swaps both the order of the sizes and the order
    // inside each pair.
    std::reverse(items.begin(), items.end());
    EXPECT_EQ(DuplicateDetector().detect(items, hashes.lookup()), forward);
}

} // namespace
} // namespace zelvo
