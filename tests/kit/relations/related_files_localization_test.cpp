/*
 * Checks how stored relations become sentences and summaries in the user's language. The stored
 * evidence JSON is the main input: when its shape and creator are recognised the text is rebuilt
 * from it, otherwise the stored text is shown. Most tests use a lookup that returns the Chinese
 * source text unless a translation was added, so an expected string shows which parts were looked
 * up. The last test uses the real English catalogue instead and compares its placeholders with the
 * source texts.
 */
#include "kit/relations/related_files_localization.h"

#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

namespace zelvo {
namespace {

using Kind = RelationGroupRecord::Kind;
using L = RelatedFilesLocalization;

/// English locale; lookups give the Chinese key unless the test translated it, so that results are readable and
/// show which texts went through the lookup.
class RelatedFilesLocalizationTest : public ::testing::Test
{
protected:
    // The lookup reads translations through this fixture at each call, so entries inserted later
    // also reach a context made earlier. The context must not outlive the fixture.
    L::Context context()
    {
        L::Context result;
        result.locale = QLocale(QStringLiteral("en"));
        // The count is ignored, so plural forms play no part in these tests.
        result.localized = [this](const char *source, std::optional<qint64>) {
            const QString key = QString::fromUtf8(source);
            return translations.value(key, key);
        };
        return result;
    }

    // Expected sentences join their lists through the same function as the code under test, so
    // they do not depend on its separators. ListsAndByteCounts pins those with literals.
    QString list(const QStringList &texts) { return L::list(texts, context()); }

    QHash<QString, QString> translations;
};

// The hash has 20 characters, of which the summary shows the first 12 and an ellipsis.
const QString kDuplicateEvidence = QStringLiteral(R"({"contentHash":"0123456789abcdef0123","names":["a.txt","b.txt"],"sizeBytes":2048})");

TEST_F(RelatedFilesLocalizationTest, DuplicateExplainsWithTheShownCountAndSummarisesInOrder)
{
    const auto c = context();
    // The stored sentence says 5 copies, but the count passed in is 2, and that is the one shown.
    EXPECT_EQ(L::explain(Kind::Duplicate, "字节完全一致（共 5 份）", kDuplicateEvidence, "engine", 2, c),
              "字节完全一致（共 2 份）");
    EXPECT_EQ(L::evidenceSummary(Kind::Duplicate, kDuplicateEvidence, "engine", c),
              QStringList({"文件：" + list({"a.txt", "b.txt"}), "大小：" + L::byteCount(2048, c.locale),
                           "内容指纹：0123456789ab…"})
                  .join('\n'));
}

TEST_F(RelatedFilesLocalizationTest, UnrecognisedEvidenceIsShownAsStored)
{
    const auto c = context();
    struct Case
    {
        const char *name;
        Kind kind;
        QString evidence;
        QString createdBy;
    };
    // Besides the extra key "x", this text has spaces in front and a line break at the end, so the
    // summary check below also shows that stored evidence is trimmed.
    const QString extraKey = QStringLiteral(R"(  {"contentHash":"ab","names":["a"],"sizeBytes":1,"x":1}
)");
    // The rows fail at different stages: the text is not a JSON object, a key is surplus, a value
    // has the wrong type, or the shape fits but the creator, the rule, the kind or the hash method
    // is not one that gets a rebuilt text.
    const Case cases[] = {
        {"extra key", Kind::Duplicate, extraKey, "engine"},
        {"wrong type", Kind::Duplicate, R"({"contentHash":"ab","names":"a","sizeBytes":1})", "engine"},
        {"boolean is no number", Kind::Duplicate, R"({"contentHash":"ab","names":[],"sizeBytes":true})", "engine"},
        {"not json", Kind::Duplicate, "{oops", "engine"},
        {"not an object", Kind::Duplicate, "[1,2]", "engine"},
        {"another creator", Kind::Duplicate, kDuplicateEvidence, "user"},
        {"unknown rule", Kind::FileSet, R"({"dir":"/d","primary":"a.CR2","rule":"pairs","sidecars":["a.xmp"]})", "engine"},
        {"same origin", Kind::SameOrigin, "{}", "engine"},
        {"other hash method", Kind::VersionCluster,
         R"({"dates":["2024-01-01"],"dir":"/d","ext":"png","hashMethod":"other","minimumSimilarityPercent":95,"stem":"s","thresholdPercent":90})",
         "engine"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        // The two fallbacks differ: explain returns the stored sentence, while the summary returns
        // the evidence itself.
        EXPECT_EQ(L::explain(cs.kind, "stored sentence", cs.evidence, cs.createdBy, 2, c), "stored sentence");
        EXPECT_EQ(L::evidenceSummary(cs.kind, cs.evidence, cs.createdBy, c), cs.evidence.trimmed());
    }
}

TEST_F(RelatedFilesLocalizationTest, VersionClusterExplanationAndSummary)
{
    // Only these two texts are translated, so the other markers in the first case must pass
    // through unchanged.
    translations.insert("无扩展名", "no extension");
    translations.insert("v 版本号", "version number");
    const auto c = context();
    struct Case
    {
        const char *name;
        QString evidence;
        QString explain;
        QStringList summary;
    };
    const QString markers = list({"version number", "日期戳", "odd marker"});
    // An empty ext reads as "no extension" in the sentence but drops the type line from the
    // summary. A null timeOrder adds neither a suffix nor a line. Empty markers leave a bare label
    // in the sentence and no line in the summary. Byte-identical sets appear in the sentence only,
    // as a list of lists.
    const Case cases[] = {
        {"no extension, no time order",
         R"({"byteIdentical":[],"dir":"/docs","ext":"","markers":["v 版本号","日期戳","odd marker"],"stem":"Plan","timeOrder":null})",
         "同目录同类型（no extension），主干「Plan」相同，带标记：" + markers,
         {"目录：/docs", "主干：Plan", "标记：" + markers}},
        {"inconsistent, one identical set",
         R"({"byteIdentical":[["a v1.key","a v1 copy.key"]],"dir":"/docs","ext":"key","markers":[],"stem":"a","timeOrder":"inconsistent"})",
         "同目录同类型（key），主干「a」相同，带标记：；⚠️修改时间与版本序不一致；其中字节级相同："
             + list({list({"a v1.key", "a v1 copy.key"})}),
         {"目录：/docs", "主干：a", "类型：key", "修改时间顺序：不一致"}},
        {"consistent",
         R"({"byteIdentical":[],"dir":"/d","ext":"txt","markers":["裸尾数字"],"stem":"s","timeOrder":"consistent"})",
         "同目录同类型（txt），主干「s」相同，带标记：裸尾数字；修改时间与版本序一致",
         {"目录：/d", "主干：s", "类型：txt", "标记：裸尾数字", "修改时间顺序：一致"}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(L::explain(Kind::VersionCluster, "raw", cs.evidence, "engine", 3, c), cs.explain);
        EXPECT_EQ(L::evidenceSummary(Kind::VersionCluster, cs.evidence, "engine", c), cs.summary.join('\n'));
    }
}

// Evidence with dates and a hash method also belongs to Kind::VersionCluster but gets a sentence
// of its own, so the keys inside the JSON, not the kind, choose between the two forms.
TEST_F(RelatedFilesLocalizationTest, DateStampedProposal)
{
    const auto c = context();
    const QString evidence = QStringLiteral(
        R"({"dates":["2024-01-01","2024-02-01"],"dir":"/pics","ext":"png","hashMethod":"quicklook_phash_v1","minimumSimilarityPercent":93.7,"stem":"poster","thresholdPercent":90})");
    // 93.7 is cut to 93, not rounded to 94, so the text does not claim more similarity than was
    // measured. The threshold of 90 appears in neither text.
    EXPECT_EQ(L::explain(Kind::VersionCluster, "raw", evidence, "engine", 2, c),
              "主干「poster」相同、日期递进，且内容高度相似（93% 相同）");
    EXPECT_EQ(L::evidenceSummary(Kind::VersionCluster, evidence, "engine", c),
              QStringList({"目录：/pics", "主干：poster", "类型：png", "日期：" + list({"2024-01-01", "2024-02-01"}),
                           "最低相似度：93%"})
                  .join('\n'));
}

TEST_F(RelatedFilesLocalizationTest, FileSets)
{
    translations.insert("RAW 原片与其修图参数/预览文件，按格式约定成套", "RAW photo with its sidecars");
    const auto c = context();
    const QString stored = QStringLiteral("RAW 原片与其修图参数/预览文件，按格式约定成套");
    const QString evidence
        = QStringLiteral(R"({"dir":"/shoot","primary":"IMG_1.CR2","rule":"raw_sidecar","sidecars":["IMG_1.xmp"]})");

    // The rule in the evidence picks the sentence, and the stored "whatever" is ignored. With
    // "user" as creator the stored words stay.
    EXPECT_EQ(L::explain(Kind::FileSet, "whatever", evidence, "engine", 2, c), "RAW photo with its sidecars");
    EXPECT_EQ(L::explain(Kind::FileSet, "whatever", evidence, "user", 2, c), "whatever");
    // Without evidence the stored sentence itself serves as the key, provided it is a known file
    // set sentence. The same words under Kind::Duplicate are left alone.
    EXPECT_EQ(L::explain(Kind::FileSet, stored, std::nullopt, "engine", 2, c), "RAW photo with its sidecars");
    EXPECT_EQ(L::explain(Kind::FileSet, "other words", std::nullopt, "engine", 2, c), "other words");
    EXPECT_EQ(L::explain(Kind::Duplicate, stored, std::nullopt, "engine", 2, c), stored);
    EXPECT_EQ(L::evidenceSummary(Kind::FileSet, evidence, "engine", c),
              "目录：/shoot\n主文件：IMG_1.CR2\n配套文件：IMG_1.xmp");

    // This entry point takes no kind or count but must follow the same choices as explain,
    // including the stored sentence for evidence that cannot be parsed.
    EXPECT_EQ(RelationExplainPresentation::fileSet("x", evidence, "engine", c), "RAW photo with its sidecars");
    EXPECT_EQ(RelationExplainPresentation::fileSet("x", evidence, "user", c), "x");
    EXPECT_EQ(RelationExplainPresentation::fileSet(stored, std::nullopt, "engine", c), "RAW photo with its sidecars");
    EXPECT_EQ(RelationExplainPresentation::fileSet("x", QString("{bad"), "engine", c), "x");
}

TEST_F(RelatedFilesLocalizationTest, AbsentOrBlankEvidenceHasNoSummary)
{
    const auto c = context();
    EXPECT_EQ(L::evidenceSummary(Kind::Duplicate, std::nullopt, "engine", c), std::nullopt);
    // Blank evidence counts as absent and gives nullopt, not an empty string, whoever created the
    // relation. Other unrecognised evidence would be shown as stored.
    EXPECT_EQ(L::evidenceSummary(Kind::Duplicate, QString(" \n "), "engine", c), std::nullopt);
    EXPECT_EQ(L::evidenceSummary(Kind::Duplicate, QString(" \n "), "user", c), std::nullopt);
}

TEST_F(RelatedFilesLocalizationTest, ListsAndByteCounts)
{
    EXPECT_EQ(list({}), "");
    EXPECT_EQ(list({"one"}), "one");
    EXPECT_EQ(list({"a", "b", "c"}), "a, b, and c");
    const QLocale en(QStringLiteral("en"));
    EXPECT_EQ(L::byteCount(0, en), "Zero kB");
    EXPECT_EQ(L::byteCount(999, en), "999 byte");
    // Units are powers of 1000: 1,234,567 bytes are 1.2 MB, and 5,000,000,000 are 5 GB without a
    // trailing ".0". Amounts under 1000 are given in bytes, and zero is written as a word.
    EXPECT_EQ(L::byteCount(1'234'567, en), "1.2 MB");
    EXPECT_EQ(L::byteCount(5'000'000'000, en), "5 GB");
}

TEST_F(RelatedFilesLocalizationTest, MarkersAndKeys)
{
    const auto c = context();
    EXPECT_EQ(L::localizedMarker("copy 标记", c), "copy 标记");
    translations.insert("copy 标记", "copy marker");
    // The marker is looked up again at each call, so the translation just added is used.
    EXPECT_EQ(L::localizedMarker("copy 标记", context()), "copy marker");
    EXPECT_EQ(L::localizedMarker("not a marker", c), "not a marker");
    // Adding or removing a key means changing this number too.
    ASSERT_EQ(L::allKeys().size(), 33);
    // sourceText gives a C string, so the characters are compared; EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(L::sourceText(L::Key::TimeOrderInconsistentSuffix), "；⚠️修改时间与版本序不一致");
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

TEST(RelatedFilesCatalog, EveryKeyHasAnEnglishTextWithTheSamePlaceholders)
{
    // The languages must be replaced before the context is taken on the next line, or it would
    // follow the machine's own settings. The former list is kept so that it can be put back.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
    const KitTextContext english = KitTextContext::current();

    // Matches %@ and %lld, their numbered forms such as %1$@ and %2$lld, and the escaped percent
    // sign %%.
    static const QRegularExpression placeholder(QStringLiteral("%(?:\\d+\\$)?(?:@|lld)|%%"));
    for (const auto key : RelatedFilesLocalization::allKeys()) {
        const QString source = QString::fromUtf8(RelatedFilesLocalization::sourceText(key));
        // No arguments are filled in here, so the placeholders are still in the text.
        const QString text = RelatedFilesLocalization::text(key, english);
        // A text equal to its Chinese source means that the English entry is missing.
        EXPECT_NE(text, source);
        QStringList wanted, found;
        for (const auto &match : placeholder.globalMatch(source))
            wanted.append(match.captured(0));
        for (const auto &match : placeholder.globalMatch(text))
            found.append(match.captured(0));
        // Both the spelling and the order must agree: "%1$@" does not match "%@", and two swapped
        // placeholders fail as well.
        EXPECT_EQ(found, wanted) << text.toStdString();
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so a failing key cannot
    // skip this line and leave later tests in English.
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

} // namespace
} // namespace zelvo
