// What a split or a partition made through the command path shows: the canvas scrolls to the new groups and the
// relocation suggestions they leave without a target go, as when a proposal is accepted in the audit dock.

#include "attachment_fake_view.h"
#include "editing_fixture.h"
#include "scripted_grouping_model.h"

#include "kit/coordinator/relocation/relocation_suggestions.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/tools/canvas_mutation.h"


#include <functional>
#include <memory>

namespace zelvo::test {
namespace {

class CommandSplitRevealTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        view.centresOffscreen = true;
    }
    /// The space opened with the model, shown at the origin.
    void openShown()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.chooseModels = [model = model] { return SpaceModels{model, nullptr}; };
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        processEvents();
        c().attach(&view);
        view.appliedViewport = CanvasViewport{0, 0, 1};
    }
    /// A suggestion that the loose card goes into the group.
    void suggestInto(const QString &cardId, const QString &groupId)
    {
        AggregationSuggestion suggestion;
        suggestion.id = cardId;
        suggestion.cardId = cardId;
        suggestion.placement = AggregationSuggestion::ExistingGroup{groupId};
        relocationSuggestions(c()).ingestSuggestions({suggestion});
        ASSERT_EQ(relocationSuggestions(c()).pendingSuggestions().size(), 1);
    }
    /// Serves events until the menu command was produced and the organize task it holds or starts has ended.
    void settle() { settleOrganizeMenuCommand(c()); }
    QPointF centreOf(const QString &groupId) const
    {
        const std::optional<GroupRecord> group = groupRow(groupId);
        return group ? QRectF(group->x, group->y, group->w, group->h).center() : QPointF();
    }

    FakeCanvasView view;
    std::shared_ptr<ScriptedGroupingModel> model = std::make_shared<ScriptedGroupingModel>();
};

// A group far off screen split three ways: by a rule produced as a command, by a model run started as a command and
// accepted, and a command's partition of its files into new groups.
TEST_F(CommandSplitRevealTest, TheNewGroupsComeIntoViewAndStaleSuggestionsGo)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &group, const QStringList &refs)> split;
        bool newTopGroup;
    } cases[] = {
        {"a split by extension",
         [this](const QString &group, const QStringList &) {
             c().runSubdividePartition(group, PartitionDimension::Ext);
             settle();
         },
         false},
        {"a model split, accepted",
         [this](const QString &group, const QStringList &) {
             c().runSubdivideGroupTool(group);
             settle();
             ASSERT_TRUE(organize(c()).organizeProposal()) << c().lastCommandMessage().value_or("-").toStdString();
             organize(c()).acceptProposal();
         },
         false},
        {"a partition applied as a command",
         [this](const QString &, const QStringList &refs) {
             Produced produced;
             produced.result = SkillResult::canvas(CanvasMutation::partition({{"全部", refs}}, {}));
             produced.effect = Effect::Canvas;
             commandController(c()).applyCommand(produced);
             waitForBackgroundEdit();
         },
         true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const QString docs = namedGroup("Docs", {}, QRectF(4000, 4000, 900, 500));
        const QStringList refs{addRef("/f/a.txt"), addRef("/f/c.txt"), addRef("/f/b.png", "ok", "image"),
                               addRef("/f/d.png", "ok", "image")};
        const QString a = addCard(refs.at(0), docs, 4010, 4050);
        for (qsizetype at = 1; at < refs.size(); ++at)
            addCard(refs.at(at), docs, 4010 + 190 * at, 4050);
        const QString loose = card({}, 0, 0);
        model->grouping = scriptedGroupingReply({{"文本", refs.mid(0, 2)}, {"图片", refs.mid(2, 2)}});
        openShown();
        view.centered.clear();
        suggestInto(loose, docs);

        testCase.split(docs, refs);

        const std::optional<QString> made = cardRow(a)->groupId;
        ASSERT_TRUE(made && *made != docs) << "the files went into new groups";
        ASSERT_FALSE(view.centered.isEmpty()) << "the canvas scrolled to them";
        if (testCase.newTopGroup)
            EXPECT_EQ(view.centered.last().point, centreOf(*made));
        EXPECT_EQ(view.viewport().scale, 1) << "a reveal never zooms";
        EXPECT_TRUE(relocationSuggestions(c()).pendingSuggestions().isEmpty())
            << "the group is split or gone: a suggestion into it no longer holds";
    }
}

} // namespace
} // namespace zelvo::test
