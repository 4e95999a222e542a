// The hand-off's texts: the sentence of every failure, payloads filled in as text, other errors as they describe
// themselves, counts without grouping, and the catalogs' English and Chinese display forms.

#include "app/dock/agent_context_copy.h"
#include "kit/dock/agent_context_failure.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelvo {
namespace {

using Case = AgentContextFailure::Case;
using Key = AgentContextCopy::Key;

// Wraps the failure in the form error() takes, a std::exception_ptr, so the lookup has to recover
// the concrete type from it as it would for an error caught elsewhere.
QString agentCopyOf(const AgentContextFailure &failure)
{
    return AgentContextCopy::error(std::make_exception_ptr(failure));
}

TEST(AgentContextCopyTest, EveryFailureHasItsSentence)
{
    // With no catalogs loaded the texts come out in their Chinese source form, which the table
    // spells out. The local keeps this in force until the test ends.
    const auto texts = test::ScopedKitTexts::withoutCatalogs();
    const struct
    {
        Case failureCase;
        // Set for the two file failures, whose sentence ends with the path; the others have no
        // payload.
        std::optional<QString> path;
        const char *shown;
    } cases[] = {
        {Case::UnavailableFile, QStringLiteral("/w/a.txt"), "无法读取原文件，请检查后重新投放：/w/a.txt"},
        {Case::UnsupportedFile, QStringLiteral("/w/folder"), "此项目不能作为文件材料交付，请选择普通文件：/w/folder"},
        // The payload is an argument, never part of the template.
        {Case::UnavailableFile, QStringLiteral("/w/100%@ %lld %1$@.txt"), "无法读取原文件，请检查后重新投放：/w/100%@ %lld %1$@.txt"},
        {Case::EmptySelection, std::nullopt, "请先选择文件或组。"},
        {Case::InvalidSelection, std::nullopt, "所选材料已变化，请重新选择。"},
        {Case::InvalidTarget, std::nullopt, "目标任务不可用，请重新选择。"},
        {Case::LinkTooLong, std::nullopt, "材料链接过长，请减少本次文件数量后重试。"},
        {Case::TaskListUnavailable, std::nullopt, "无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。"},
        {Case::ApplicationUnavailable, std::nullopt, "应用已不可用，请检查安装后重试。"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(agentCopyOf(AgentContextFailure(c.failureCase, c.path)), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(AgentContextCopyTest, OtherErrorsDescribeThemselves)
{
    const auto texts = test::ScopedKitTexts::withoutCatalogs();
    // The wording of strerror differs between platforms and locales, so the expected text is built
    // from the same call instead of being written out.
    EXPECT_EQ(AgentContextCopy::error(std::make_exception_ptr(AgentMaterialsFileError(QStringLiteral("/m"), ENOSPC))),
              QStringLiteral("/m: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(AgentContextCopy::error(std::make_exception_ptr(std::runtime_error("the workspace said no"))),
              u"the workspace said no");
    // A null pointer holds no exception to describe; the result is an empty text.
    EXPECT_EQ(AgentContextCopy::error(std::exception_ptr()), QString());
}

TEST(AgentContextCopyTest, CountsAndThePromptUnderTheInterfaceLanguage)
{
    {
        // The inner block ends the Chinese texts before the English ones are installed below, so
        // the two never overlap.
        const auto texts = test::ScopedKitTexts::chinese();
        EXPECT_EQ(AgentContextCopy::format(Key::fileCount, {qint64(3)}), u"3 个文件");
        // Five digits are enough for a locale to insert a separator, as in "12,345"; the number
        // has to come out as plain digits.
        EXPECT_EQ(AgentContextCopy::format(Key::fileCount, {qint64(12345)}), u"12345 个文件");
        EXPECT_EQ(AgentContextCopy::format(Key::prompt, {QStringLiteral("/d/Zelvo Context.json")}),
                  u"材料清单：/d/Zelvo Context.json\n请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。");
        // Longer texts are compared whole, so a change in the catalog has to be made here as well.
        EXPECT_EQ(AgentContextCopy::text(Key::storageDetail),
                  u"内容随后续修改变化；移动或删除原件可能导致读取失败。清单保存在「文档 / Zelvo Materials」，可在工具坞设置中管理。");
        EXPECT_EQ(agentCopyOf(AgentContextFailure(Case::LinkTooLong)), u"材料链接过长，请减少本次文件数量后重试。");
    }
    const auto texts = test::ScopedKitTexts::english();
    // The count selects the plural form: 1 gives "file", 1200 gives "files".
    EXPECT_EQ(AgentContextCopy::format(Key::fileCount, {qint64(1)}), u"1 file");
    EXPECT_EQ(AgentContextCopy::format(Key::fileCount, {qint64(1200)}), u"1200 files");
    EXPECT_EQ(AgentContextCopy::format(Key::repeatedFiles, {qint64(2)}),
              u"2 were prepared before and are included again");
    EXPECT_EQ(AgentContextCopy::format(Key::continueIn, {QStringLiteral("Claude")}), u"Continue in Claude");
    // The path is appended to the translated sentence unchanged, just as in the Chinese form.
    EXPECT_EQ(agentCopyOf(AgentContextFailure(Case::UnsupportedFile, QStringLiteral("/w/f"))),
              u"This item can’t be handed over as a file. Choose a regular file: /w/f");
}

} // namespace
} // namespace zelvo
