/*
 * Checks the helpers of PlanBuildContext that decide when two paths or folders count as the same.
 * caseKey is held against a longer definition built from equalityKey and then against fixed
 * results. conflictingReferences gets cards and a folder for each card id, and must return just
 * the references whose cards point to different places.
 */
#include "kit/database/card_record.h"
#include "kit/planner/plan_build_context.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(PlanBuildContextKeys, CaseKeyFoldsCaseAndCanonicalForms)
{
    // Each key as the general rule makes it: the canonical form of the lowercased canonical form.
    const auto general = [](const QString &path) {
        return PlanBuildContext::equalityKey(PlanBuildContext::equalityKey(path).toLower());
    };
    const QString decomposed = QStringLiteral("/Photos/Cafe") + QChar(0x0301) + QStringLiteral(".JPG");
    // The entry with '@' and '[' catches folding by bit 0x20 over too wide a range: '@' (0x40)
    // would become '`' (0x60) and '[' would become '{'.
    const QStringList paths{
        QString(),
        QStringLiteral("/"),
        QStringLiteral("/already/lower case/name.txt"),
        QStringLiteral("/Mixed/CASE/Name.TXT"),
        QStringLiteral("/@[`{/AZaz09"), // the characters just around the capitals stay as they are
        QStringLiteral("/Grüße/ÄRGER.txt"),
        decomposed,
        QStringLiteral("/Straße/İstanbul/ΣΊΣΥΦΟΣ"),
    };
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(PlanBuildContext::caseKey(path), general(path));
    }
    EXPECT_EQ(PlanBuildContext::caseKey(QStringLiteral("/A/B.TXT")), QStringLiteral("/a/b.txt"));
    // The loop above would also pass if equalityKey composed nothing, so this requires e plus
    // U+0301 to meet U+00E9.
    EXPECT_EQ(PlanBuildContext::caseKey(decomposed),
              PlanBuildContext::caseKey(QStringLiteral("/photos/caf") + QChar(0x00E9) + QStringLiteral(".jpg")));
}

TEST(PlanBuildContextKeys, AReferenceConflictsOnlyWhenItsCardsAskForDifferentFolders)
{
    const auto cardOf = [](const char *id, const char *ref) {
        CardRecord card;
        card.id = QString::fromLatin1(id);
        card.fileRefId = QString::fromLatin1(ref);
        return card;
    };
    const std::vector<CardRecord> cards{cardOf("1", "same"),  cardOf("2", "same"),  cardOf("3", "spelt"),
                                        cardOf("4", "spelt"), cardOf("5", "split"), cardOf("6", "split"),
                                        cardOf("7", "split"), cardOf("8", "alone"), cardOf("9", "unasked")};
    // Keyed by card id. Both spellings for "spelt" clean to /dst/a. "split" agrees twice and
    // differs only at its third card, so comparing the first two is not enough. Card 9 has no
    // entry and must not count as a conflict.
    const QHash<QString, QString> folders{
        {QStringLiteral("1"), QStringLiteral("/dst")},    {QStringLiteral("2"), QStringLiteral("/dst")},
        {QStringLiteral("3"), QStringLiteral("/dst/a")},  {QStringLiteral("4"), QStringLiteral("/dst/./a/")},
        {QStringLiteral("5"), QStringLiteral("/dst/a")},  {QStringLiteral("6"), QStringLiteral("/dst/a")},
        {QStringLiteral("7"), QStringLiteral("/dst/b")},  {QStringLiteral("8"), QStringLiteral("/dst/b")},
    };
    EXPECT_EQ(PlanBuildContext::conflictingReferences(cards, folders), QSet<QString>{QStringLiteral("split")});
}

} // namespace
} // namespace zelvo
