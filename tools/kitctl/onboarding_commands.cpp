// `kitctl onboarding show|start|skip|replay --prefs FILE`: the first-run state on a preferences file. `show` reads
// it; `start` and `skip` are the welcome card's two buttons, `replay` is the Help menu's "重看新手引导". Each prints
// the four seen flags and the onboarding action held for the consent prompt (in memory only, so `show` always has
// none).

#include "tools/kitctl/kitctl.h"

#include "kit/base/preferences.h"
#include "kit/onboarding/onboarding_state.h"
#include "kit/telemetry/telemetry_consent_state.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

constexpr const char *onboardingUsage = "usage: kitctl onboarding show|start|skip|replay --prefs FILE";
/// The same, as printed before an unknown step's error.
constexpr const char *onboardingUsageLine = "usage: kitctl onboarding show|start|skip|replay --prefs FILE\n";

using OnboardingStep = void (*)(OnboardingState &, TelemetryConsentState &);

int runOnboardingStep(const QStringList &args, OnboardingStep step)
{
    const ParsedArguments arguments =
        parseArguments(args, {QString::fromLatin1(onboardingUsage), {QStringLiteral("prefs")}, {}, 0, 0,
                              DatabaseUse::None});
    const std::optional<QString> prefs = arguments.option(QStringLiteral("prefs"));
    if (!prefs || prefs->isEmpty())
        throw UsageError(QString::fromLatin1(onboardingUsage));
    Preferences preferences(QFileInfo(*prefs).absoluteFilePath());
    OnboardingState state(&preferences);
    TelemetryConsentState consent(&preferences);
    if (step)
        step(state, consent);
    preferences.sync();

    const std::optional<TelemetryConsentState::OnboardingAction> pending = consent.pendingOnboardingAction();
    printLine(QString::fromStdString(
        nlohmann::json{{"welcomeSeen", state.welcomeSeen()},
                       {"organizeHintSeen", state.organizeHintSeen()},
                       {"proposalHintSeen", state.proposalHintSeen()},
                       {"applyHintSeen", state.applyHintSeen()},
                       {"pendingOnboardingAction",
                        pending ? nlohmann::json(TelemetryConsentState::onboardingActionName(*pending).toStdString())
                                : nlohmann::json(nullptr)},
                       {"consentPromptSeen", consent.promptSeen()}}
            .dump()));
    return kExitSuccess;
}

int runOnboarding(const QStringList &args)
{
    return dispatchSubcommand(
        "onboarding", onboardingUsageLine,
        {{QStringLiteral("show"), [](const QStringList &rest) { return runOnboardingStep(rest, nullptr); }},
         {QStringLiteral("start"),
          [](const QStringList &rest) {
              return runOnboardingStep(rest, [](OnboardingState &state, TelemetryConsentState &consent) {
                  state.start(consent);
              });
          }},
         {QStringLiteral("skip"),
          [](const QStringList &rest) {
              return runOnboardingStep(rest, [](OnboardingState &state, TelemetryConsentState &consent) {
                  state.skip(consent);
              });
          }},
         {QStringLiteral("replay"),
          [](const QStringList &rest) {
              return runOnboardingStep(rest, [](OnboardingState &state, TelemetryConsentState &) { state.replay(); });
          }}},
        args);
}

const Registrar onboardingCommand(
    {"onboarding", "shows the first-run state of a preferences file, or starts, skips or replays the welcome",
     runOnboarding});

} // namespace

} // namespace zelvo::kitctl
