/*
 * Pins the exact JSON text that evidence encodes to, the exact text of key hashes, and how
 * detected relations compare. Expected values are literal strings or digests computed separately,
 * so a change in spacing, key order, escaping or hash length fails here. The tests share no state
 * and can run in any order.
 */
#include "kit/relations/detected_relation.h"
#include "kit/relations/relation_evidence.h"
#include "kit/relations/relation_key_hash.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Value = RelationEvidence::Value;

TEST(RelationEvidence, CompactSortedKeysWithUnescapedSlashesAndIntegers)
{
    const QString json = RelationEvidence::encode({
        {QStringLiteral("sizeBytes"), qint64(2048)},
        {QStringLiteral("names"), QStringList{QStringLiteral("a/b.txt"), QStringLiteral("报告 v2.docx")}},
    });
    EXPECT_EQ(json, QString::fromUtf8(R"({"names":["a/b.txt","报告 v2.docx"],"sizeBytes":2048})"));
}

TEST(RelationEvidence, EveryValueForm)
{
    // Empty and null values keep their key, so a reader can tell "known to be nothing" from an
    // entry that was never written.
    const struct
    {
        const char *name;
        std::map<QString, Value> entries;
        const char *expected;
    } cases[] = {
        {"empty dictionary", {}, "{}"},
        {"null stays a key", {{QStringLiteral("timeOrder"), RelationEvidence::Null{}}}, R"({"timeOrder":null})"},
        {"empty groups", {{QStringLiteral("byteIdentical"), std::vector<QStringList>{}}}, R"({"byteIdentical":[]})"},
        {"groups of names",
         {{QStringLiteral("byteIdentical"),
           std::vector<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}}},
         R"({"byteIdentical":[["a","b"],["c"]]})"},
        {"quotes and control characters escaped",
         {{QStringLiteral("dir"), QStringLiteral("say \"hi\"\n")}},
         R"({"dir":"say \"hi\"\n"})"},
        {"empty text", {{QStringLiteral("ext"), QString()}}, R"({"ext":""})"},
        {"negative integer", {{QStringLiteral("n"), qint64(-5)}}, R"({"n":-5})"},
        // Keys in code-point order: upper case before lower case, ASCII before CJK.
        {"key order",
         {{QStringLiteral("b"), qint64(1)}, {QStringLiteral("B"), qint64(2)}, {QString::fromUtf8("键"), qint64(3)}},
         "{\"B\":2,\"b\":1,\"\xE9\x94\xAE\":3}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion matters for the key order case, whose expected text spells the Chinese
        // key as its three UTF-8 bytes.
        EXPECT_EQ(RelationEvidence::encode(c.entries), QString::fromUtf8(c.expected));
    }
}

TEST(RelationKeyHash, FirstEightDigestBytesInLowerCaseHex)
{
    const QByteArray emptyDigest = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    // Eight digest bytes give sixteen hex digits, the length the pattern at the end of this test
    // requires.
    EXPECT_EQ(RelationKeyHash::stable(QString()), QString::fromLatin1(emptyDigest.left(8).toHex()));
    EXPECT_EQ(RelationKeyHash::stable(QString()), QStringLiteral("e3b0c44298fc1c14"));

    // The NUL separators of group keys take part in the hash.
    const QString key = QStringLiteral("/a") + QChar(u'\0') + QString::fromUtf8("报告") + QChar(u'\0') + QStringLiteral(".docx");
    // The key is hashed as UTF-8, so the same text gives the same result whatever the string's
    // form in memory.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    EXPECT_EQ(RelationKeyHash::stable(key), QString::fromLatin1(digest.left(8).toHex()));
    // Both keys have the same visible characters and differ only in the two separators. Dropping
    // the separators would let different splits of the same text share a hash.
    EXPECT_NE(RelationKeyHash::stable(key), RelationKeyHash::stable(QStringLiteral("/a") + QString::fromUtf8("报告.docx")));

    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{16}$"));
    for (const char *text : {"x", "duplicate", "长长的路径/名字"})
        EXPECT_TRUE(shape.match(RelationKeyHash::stable(QString::fromUtf8(text))).hasMatch()) << text;
}

TEST(DetectedRelation, MembersCompareInOrderAndWithoutRoleByDefault)
{
    DetectedRelation a;
    a.naturalKey = QStringLiteral("duplicate:1:x");
    a.members = {{QStringLiteral("A"), std::nullopt}, {QStringLiteral("B"), std::nullopt}};
    DetectedRelation b = a;
    // The same two members in swapped order make the relations unequal, so code that compares them
    // has to produce members in a stable order.
    std::swap(b.members[0], b.members[1]);
    EXPECT_NE(a, b);

    const DetectedRelation::Member member{QStringLiteral("A")};
    EXPECT_FALSE(member.role.has_value());
}

} // namespace
} // namespace zelvo
