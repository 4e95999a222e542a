#pragma once

#include "kit/agent/agent_result.h"
#include "kit/agent/agent_step.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent_loop/agent_prompt.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/tools/tool_registry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class Clock;
class LanguageRecognizer;
class ModelProvider;

/// What the agent loop takes from its surroundings beyond the model and the tools.
struct AgentLoopOptions
{
    /// Each request's whole time, however its reply trickles in: one still running this long after it was sent
    /// is stopped and fails as `network` ("The request timed out.").
    std::chrono::milliseconds requestDeadline{60'000};
    /// Times the deadline; the system clock when absent.
    std::shared_ptr<Clock> clock;
    /// Judges the language of final texts; the platform's when absent.
    std::shared_ptr<const LanguageRecognizer> recognizer;
    /// The zone of the prompt's date.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

/// Turns one typed instruction into an outcome by driving a model through turns of strict JSON: each reply either
/// calls one read tool over the frozen space (four at most) or ends the run with a decision, an answer or a refusal.
/// A faulty reply is repaired at most once per cycle, so a run makes at most ten requests. The loop changes nothing;
/// it returns an `AgentResult`.
///
/// An immutable value: it holds only its configuration and may run many times, each run from an empty trace.
class AgentLoop
{
public:
    using Options = AgentLoopOptions;

    /// Called once after each read step, on the GUI thread; the run waits for it.
    using StepCallback = std::function<void(const AgentStep &step)>;
    /// Called with the whole trace after each committed request that carried read results, on the GUI thread.
    using SendCallback = std::function<void(const QList<AgentStep> &trace)>;

    /// Without `responseLocale` the run's output language follows the interface language and its anchor is
    /// `languageAnchor`.
    AgentLoop(std::shared_ptr<ModelProvider> provider, ToolRegistry registry, ReadToolRegistry readRegistry,
              CanonicalLanguage languageAnchor, std::optional<LocaleProvider> responseLocale = std::nullopt,
              Options options = {});

    const std::shared_ptr<ModelProvider> &provider() const { return m_provider; }
    const ToolRegistry &registry() const { return m_registry; }
    const ReadToolRegistry &readRegistry() const { return m_readRegistry; }
    CanonicalLanguage languageAnchor() const { return m_languageAnchor; }
    const LocaleProvider &responseLocale() const { return m_responseLocale; }

    /// One run, on the GUI thread: it awaits the model there and builds prompts, decodes replies and runs read tools
    /// on the agent's pool. Fails with `RouterError` (`providerUnavailable`, `transport`, `undecodable`,
    /// `unknownTool`), with `ModelRequestCancelled` once `stop` is requested, and with any other error of the model
    /// provider unchanged. The loop keeps a copy of its configuration, so the value may go away meanwhile.
    QCoro::Task<AgentResult> run(QString instruction, QList<RouterGroupContext> groups, int selectionCount,
                                 ReadContext context, StepCallback onStep, SendCallback onSend,
                                 std::optional<QString> selectedBlockId, std::stop_token stop = {}) const;

    /// The user's own names in a space: every group name, then for every record its original and current paths and
    /// their last components. Removed from a final text before its language is judged.
    static QStringList originalNames(const QList<RouterGroupContext> &groups, const ReadContext &context);

    /// Whether a final text must be redone in English: only for an English output language, when what is left after
    /// removing the user's names and every quoted or title-bracketed span holds twelve or more CJK ideographs and the
    /// recognizer judges it Chinese.
    static bool needsResponseLanguageCorrection(const QString &text, const QStringList &originalNames,
                                                LLMOutputLanguage outputLanguage,
                                                const LanguageRecognizer &recognizer);

private:
    std::shared_ptr<ModelProvider> m_provider;
    ToolRegistry m_registry;
    ReadToolRegistry m_readRegistry;
    CanonicalLanguage m_languageAnchor;
    LocaleProvider m_responseLocale;
    Options m_options;
};

} // namespace zelvo
