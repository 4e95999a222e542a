// The canvas search through the command pipeline: the search field's typed keywords and a stored natural-language
// decision run through the space's command part, and its `revealSearchHits` outcome becomes the field's hits.

#include "kit/coordinator/session_coordinator_search.h"

#include "kit/command_bar/command_gate_error.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/tools/imperative_action.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <utility>
#include <variant>

namespace zelvo {

namespace {

class CoordinatorSearchProducer final : public SearchProducer
{
public:
    explicit CoordinatorSearchProducer(SessionCoordinator &coordinator) : m_coordinator(&coordinator) {}

    QCoro::Task<SearchProduced> produce(SearchRequest request) override
    {
        if (!m_coordinator)
            throw CommandGateError::rejected(QString());
        // Named first: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<Produced> producing = commandController(*m_coordinator)
                                              .produceCommand(std::move(request.decision), false,
                                                              std::move(request.selectionOverride), {});
        Produced produced = co_await std::move(producing);
        co_return searchProducedOf(std::move(produced));
    }

    void applyOther(const SearchProduced &produced) override
    {
        if (!m_coordinator || !produced.produced)
            return;
        commandController(*m_coordinator).applyCommand(*produced.produced); // its feedback is dropped
    }

private:
    /// The hits when the pipeline asks to reveal them, else the whole value for `applyOther`.
    static SearchProduced searchProducedOf(Produced produced)
    {
        SearchProduced outcome;
        outcome.decision = produced.decision;
        if (const auto *action = std::get_if<ImperativeAction>(&produced.result.value)) {
            if (const auto *hits = std::get_if<ImperativeAction::RevealSearchHits>(&action->value)) {
                outcome.orderedFileRefIds = hits->orderedFileRefIds;
                return outcome;
            }
        }
        outcome.produced = std::move(produced);
        return outcome;
    }

    QPointer<SessionCoordinator> m_coordinator;
};

} // namespace

std::shared_ptr<SearchProducer> makeCommandSearchProducer(SessionCoordinator &coordinator)
{
    return std::make_shared<CoordinatorSearchProducer>(coordinator);
}

} // namespace zelvo
