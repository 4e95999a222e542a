/*
 * Checks how the reason for a failed plan step is written down as fixed text and later turned into
 * a message for the user. storedText makes the text from a key and sometimes a detail; localized
 * recognises such a text, looks up the message and puts the detail back in, while unknown text
 * passes through unchanged. The first group of tests runs every key through the built-in lookup.
 * The second injects a context with marker messages, so that the matching rules can be checked
 * apart from the real translations.
 */
#include "kit/plan/apply_error_presentation.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QHash>

#include <optional>
#include <ostream>

namespace zelvo {
namespace {

using Key = ApplyErrorPresentation::Key;

// Each message is a marker that tells which key was matched, and the brackets around %@ show
// exactly where the inserted detail begins and ends, even when it is empty. The two notes about an
// overwritten target start with " +" because they are appended to another message.
const QHash<Key, QString> &fakeMessages()
{
    static const QHash<Key, QString> messages{
        {Key::RecoveredInTrash, "RECOVERED-IN-TRASH"},
        {Key::SourceInTrash, "SOURCE-IN-TRASH"},
        {Key::SourceMissing, "SOURCE-MISSING"},
        {Key::TrashFailed, "TRASH-FAILED[%@]"},
        {Key::RecoveredAtDestination, "RECOVERED-AT-DESTINATION"},
        {Key::MissingTrashHandle, "MISSING-TRASH-HANDLE"},
        {Key::TargetChanged, "TARGET-CHANGED"},
        {Key::OverwriteTrashFailed, "OVERWRITE-TRASH-FAILED[%@]"},
        {Key::TargetOccupied, "TARGET-OCCUPIED"},
        {Key::RecoveredAtOriginal, "RECOVERED-AT-ORIGINAL"},
        {Key::RevertMissingTrashHandle, "REVERT-MISSING-TRASH-HANDLE"},
        {Key::RevertFailed, "REVERT-FAILED[%@]"},
        {Key::PrecedingFailure, "PRECEDING-FAILURE"},
        {Key::UnknownReason, "UNKNOWN-REASON"},
        {Key::OverwrittenTargetRestored, " +RESTORED"},
        {Key::OverwrittenTargetInTrash, " +IN-TRASH[%@]"},
        {Key::SourceChanged, "SOURCE-CHANGED"},
        {Key::RevertTargetChanged, "REVERT-TARGET-CHANGED"},
    };
    return messages;
}

// A key that is absent from the table gives a visible fallback word instead of an empty string, so
// forgetting to add a new key makes the comparison fail.
ApplyErrorPresentation::Context fakeContext()
{
    return {QLocale(QLocale::English), [](Key key) { return fakeMessages().value(key, "MISSING-IN-FAKE"); }};
}

// ---- the vocabulary with the built-in lookup ----------------------------------------------------------------------

struct VocabularyCase
{
    const char *name;
    Key key;
    // Left empty for keys that take no detail; the test then calls the overload without one.
    std::optional<QString> detail;
    QString stored;
    // The expected message in Chinese, before the Linux wording is swapped in by the test.
    QString message;

    // GoogleTest finds this friend through the argument's type and prints the case name instead of
    // a raw dump of the object.
    friend void PrintTo(const VocabularyCase &value, std::ostream *out) { *out << value.name; }
};

class Vocabulary : public ::testing::TestWithParam<VocabularyCase>
{
};

TEST_P(Vocabulary, StoredTextAndItsMessage)
{
    const VocabularyCase &param = GetParam();
    const QString stored = param.detail ? ApplyErrorPresentation::storedText(param.key, *param.detail)
                                        : ApplyErrorPresentation::storedText(param.key);
    EXPECT_EQ(stored, param.stored);
    // The built-in lookup goes through the core library's catalogs; in Chinese they show the Linux words.
    if (KitLocalization::currentLocalization() == QLatin1String(KitLocalization::zhHans)) {
        // Swaps the words for the trash and the file manager. " Finder " is replaced with its
        // spaces, so "请先在 Finder 中还原" becomes "请先在文件管理器中还原" with no gap left behind.
        QString shown = param.message;
        shown.replace(QStringLiteral("废纸篓"), QStringLiteral("回收站"));
        shown.replace(QStringLiteral(" Finder "), QStringLiteral("文件管理器"));
        EXPECT_EQ(ApplyErrorPresentation::localized(param.stored), shown);
    } else {
        // In other languages the exact words aren't checked, only that the text doesn't come back
        // as it was stored.
        EXPECT_NE(ApplyErrorPresentation::localized(param.stored), param.stored);
    }
}

// SourceInTrash is the one case whose stored text is a bare token; elsewhere the stored text and
// the Chinese message are the same sentence. The lambda at the end uses the case name as the test
// name, so names must be unique and can't contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vocabulary,
    ::testing::Values(
        VocabularyCase{"RecoveredInTrash", Key::RecoveredInTrash, std::nullopt, "崩溃恢复判定：文件已在废纸篓",
                       "崩溃恢复判定：文件已在废纸篓"},
        VocabularyCase{"SourceInTrash", Key::SourceInTrash, std::nullopt, "source_in_trash",
                       "文件已在废纸篓，请先在 Finder 中还原"},
        VocabularyCase{"SourceMissing", Key::SourceMissing, std::nullopt, "源文件已不存在", "源文件已不存在"},
        VocabularyCase{"TrashFailed", Key::TrashFailed, QString("No such device"),
                       "无法移入废纸篓（该卷可能不支持废纸篓）：No such device",
                       "无法移入废纸篓（该卷可能不支持废纸篓）：No such device"},
        VocabularyCase{"RecoveredAtDestination", Key::RecoveredAtDestination, std::nullopt,
                       "崩溃恢复判定：文件已在目标位", "崩溃恢复判定：文件已在目标位"},
        VocabularyCase{"MissingTrashHandle", Key::MissingTrashHandle, std::nullopt,
                       "无还原句柄（文件仍在废纸篓，可手动还原）", "无还原句柄（文件仍在废纸篓，可手动还原）"},
        VocabularyCase{"TargetChanged", Key::TargetChanged, std::nullopt, "目标已变化（不再是普通文件），未覆盖",
                       "目标已变化（不再是普通文件），未覆盖"},
        VocabularyCase{"OverwriteTrashFailed", Key::OverwriteTrashFailed, QString("Input/output error"),
                       "覆盖失败：目标无法移入废纸篓（Input/output error）",
                       "覆盖失败：目标无法移入废纸篓（Input/output error）"},
        VocabularyCase{"TargetOccupied", Key::TargetOccupied, std::nullopt, "目标已被占用", "目标已被占用"},
        VocabularyCase{"RecoveredAtOriginal", Key::RecoveredAtOriginal, std::nullopt, "崩溃恢复判定：文件已在原位",
                       "崩溃恢复判定：文件已在原位"},
        VocabularyCase{"RevertMissingTrashHandle", Key::RevertMissingTrashHandle, std::nullopt,
                       "revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）",
                       "revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）"},
        VocabularyCase{"RevertFailed", Key::RevertFailed, QString("Permission denied"),
                       "revert 失败：Permission denied", "revert 失败：Permission denied"},
        VocabularyCase{"PrecedingFailure", Key::PrecedingFailure, std::nullopt, "未执行（前项失败中止）",
                       "未执行（前项失败中止）"},
        VocabularyCase{"UnknownReason", Key::UnknownReason, std::nullopt, "未知原因", "未知原因"},
        VocabularyCase{"OverwrittenTargetRestored", Key::OverwrittenTargetRestored, std::nullopt,
                       "；原有目标文件已从废纸篓复位", "；原有目标文件已从废纸篓复位"},
        VocabularyCase{"OverwrittenTargetInTrash", Key::OverwrittenTargetInTrash, QString("report.pdf"),
                       "；原有目标文件在废纸篓（report.pdf）", "；原有目标文件在废纸篓（report.pdf）"},
        VocabularyCase{"SourceChanged", Key::SourceChanged, std::nullopt, "源文件已变化（与计划记录不符），未移动",
                       "源文件已变化（与计划记录不符），未移动"},
        VocabularyCase{"RevertTargetChanged", Key::RevertTargetChanged, std::nullopt,
                       "revert 失败：目标位置的文件已不是本计划移动的文件，未还原",
                       "revert 失败：目标位置的文件已不是本计划移动的文件，未还原"},
        // A key without a detail ignores one that is passed.
        VocabularyCase{"DetailIgnoredWhereThereIsNone", Key::TargetOccupied, QString("extra"), "目标已被占用",
                       "目标已被占用"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the translation rules with an injected context -----------------------------------------------------------------

TEST(ApplyErrorPresentationRules, EveryWholeTextIsItsKeysMessage)
{
    // Lists the keys whose stored text stands alone. The three failures that carry a detail and
    // the two notes about an overwritten target are left out, because they are matched in part and
    // not as a whole; the rule cases below cover them.
    for (const Key key : {Key::RecoveredInTrash, Key::SourceInTrash, Key::SourceMissing, Key::RecoveredAtDestination,
                          Key::MissingTrashHandle, Key::TargetChanged, Key::TargetOccupied, Key::RecoveredAtOriginal,
                          Key::RevertMissingTrashHandle, Key::PrecedingFailure, Key::UnknownReason,
                          Key::SourceChanged, Key::RevertTargetChanged}) {
        // Goes the full way round, from key to stored text and back to a message, so the two
        // directions can't drift apart unnoticed.
        EXPECT_EQ(ApplyErrorPresentation::localized(ApplyErrorPresentation::storedText(key), fakeContext()),
                  fakeMessages().value(key))
            << int(key);
    }
}

// One translation rule: the text as stored, and what the marker messages must make of it. When
// nothing is recognised, shown equals stored.
struct RuleCase
{
    const char *name;
    QString stored;
    QString shown;

    friend void PrintTo(const RuleCase &value, std::ostream *out) { *out << value.name; }
};

// Whole texts are matched before prefixes. "revert 失败：无废纸篓句柄（…）" also begins with the prefix of
// RevertFailed, and trying that first would give REVERT-FAILED with the rest as its detail. Whole
// matches are exact: one trailing space is enough to have the text shown as stored.
class Rules : public ::testing::TestWithParam<RuleCase>
{
};

// A note about the overwritten target is taken off the end first, and what stands before it is
// translated on its own. "目标已被占用；原有目标文件已从废纸篓复位" splits into TARGET-OCCUPIED and " +RESTORED". If
// the front part is a plain system message such as "Permission denied", it stays as it is and the
// note is still translated.
TEST_P(Rules, Translate)
{
    EXPECT_EQ(ApplyErrorPresentation::localized(GetParam().stored, fakeContext()), GetParam().shown);
}

// The in-trash note must close with ） at the very end of the text, so the name "a）b.pdf" survives
// whole. Its last opening counts: with two of them, only "b.pdf" becomes the detail, and the rest,
// no longer a known text, stays as stored. Without the closing bracket nothing is matched. An
// empty detail is still a match and gives empty brackets. A detail is put in once and not scanned
// again, so "50%@ done" keeps its %@.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(
        RuleCase{"TrashToken", "source_in_trash", "SOURCE-IN-TRASH"},
        RuleCase{"OccupiedThenRestoredNote", "目标已被占用；原有目标文件已从废纸篓复位", "TARGET-OCCUPIED +RESTORED"},
        RuleCase{"PlatformTextThenInTrashNote", "Permission denied；原有目标文件在废纸篓（report.pdf）",
                 "Permission denied +IN-TRASH[report.pdf]"},
        RuleCase{"InTrashNoteAfterAKnownText", "目标已被占用；原有目标文件在废纸篓（报告 v2.pdf）",
                 "TARGET-OCCUPIED +IN-TRASH[报告 v2.pdf]"},
        RuleCase{"FileNameWithAClosingBracket", "目标已被占用；原有目标文件在废纸篓（a）b.pdf）",
                 "TARGET-OCCUPIED +IN-TRASH[a）b.pdf]"},
        RuleCase{"LastOpeningOfTheInTrashNoteCounts", "目标已被占用；原有目标文件在废纸篓（a；原有目标文件在废纸篓（b.pdf）",
                 "目标已被占用；原有目标文件在废纸篓（a +IN-TRASH[b.pdf]"},
        RuleCase{"InTrashNoteWithoutClosingBracket", "目标已被占用；原有目标文件在废纸篓（report.pdf",
                 "目标已被占用；原有目标文件在废纸篓（report.pdf"},
        RuleCase{"OverwriteTrashFailedThenRestored", "覆盖失败：目标无法移入废纸篓（I/O error）；原有目标文件已从废纸篓复位",
                 "OVERWRITE-TRASH-FAILED[I/O error] +RESTORED"},
        RuleCase{"TrashFailedWithDetail", "无法移入废纸篓（该卷可能不支持废纸篓）：No such device",
                 "TRASH-FAILED[No such device]"},
        RuleCase{"TrashFailedWithEmptyDetail", "无法移入废纸篓（该卷可能不支持废纸篓）：", "TRASH-FAILED[]"},
        RuleCase{"OverwriteTrashFailedWithDetail", "覆盖失败：目标无法移入废纸篓（Read-only file system）",
                 "OVERWRITE-TRASH-FAILED[Read-only file system]"},
        RuleCase{"OverwriteTrashFailedEmptyDetail", "覆盖失败：目标无法移入废纸篓（）", "OVERWRITE-TRASH-FAILED[]"},
        RuleCase{"OverwriteTrashFailedWithoutClosingBracket", "覆盖失败：目标无法移入废纸篓（Read-only file system",
                 "覆盖失败：目标无法移入废纸篓（Read-only file system"},
        RuleCase{"RevertFailedWithDetail", "revert 失败：Operation not permitted",
                 "REVERT-FAILED[Operation not permitted]"},
        RuleCase{"RevertWithoutTrashHandleIsItsOwnKey", "revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）",
                 "REVERT-MISSING-TRASH-HANDLE"},
        RuleCase{"RevertTargetChangedIsItsOwnKey", "revert 失败：目标位置的文件已不是本计划移动的文件，未还原",
                 "REVERT-TARGET-CHANGED"},
        RuleCase{"RevertTargetChangedThenRestored",
                 "revert 失败：目标位置的文件已不是本计划移动的文件，未还原；原有目标文件已从废纸篓复位",
                 "REVERT-TARGET-CHANGED +RESTORED"},
        RuleCase{"DetailHoldingThePlaceholderIsNotExpandedAgain", "revert 失败：50%@ done", "REVERT-FAILED[50%@ done]"},
        RuleCase{"Empty", "", ""},
        RuleCase{"PlatformDescription", "No space left on device", "No space left on device"},
        RuleCase{"KnownTextWithTrailingSpace", "目标已被占用 ", "目标已被占用 "},
        RuleCase{"OnlyTheRestoredNote", "；原有目标文件已从废纸篓复位", " +RESTORED"},
        // The prefix ends inside a character when a combining mark follows it: no match, shown as stored.
        RuleCase{"PrefixEndingInsideACharacter", QString::fromUtf8("revert 失败：\xcc\x81x"),
                 QString::fromUtf8("revert 失败：\xcc\x81x")},
        // Unrecognised text is shown as stored, in its own composition.
        RuleCase{"DecomposedTextUnchanged", QString::fromUtf8("Cafe\xcc\x81 locked"),
                 QString::fromUtf8("Cafe\xcc\x81 locked")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ApplyErrorPresentationRules, CanonicallyEquivalentDetailsAreRecognised)
{
    // A file name stored decomposed still finds the note around it.
    const QString stored = QString::fromUtf8("目标已被占用；原有目标文件在废纸篓（Cafe\xcc\x81.pdf）");
    // The file name holds an e followed by a combining accent, two code points where the composed
    // form has one. The note around it must be found all the same.
    const QString shown = ApplyErrorPresentation::localized(stored, fakeContext());
    // Both sides are compared in composed form, so the test doesn't fix which form the detail
    // comes back in. For text that isn't recognised, a rule case above does demand the stored form
    // unchanged.
    EXPECT_EQ(shown.normalized(QString::NormalizationForm_C),
              QString::fromUtf8("TARGET-OCCUPIED +IN-TRASH[Caf\xc3\xa9.pdf]"));
}

} // namespace
} // namespace zelvo
