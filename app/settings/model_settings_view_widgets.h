#pragma once

// The AI tab's widgets, shared by the files that implement `ModelSettingsView`; not for other users.

#include "app/settings/model_settings_view.h"
#include "kit/vocabulary/settings_localization.h"

class QComboBox;
class QLabel;

namespace zelvo {

class AIContentLanguageView;
class BuiltinBalancePanel;
class ModelEndpointGroup;
class ModelNoticeBar;
class ServiceModeCard;

struct ModelSettingsView::Widgets
{
    ServiceModeCard *zelvoCard = nullptr;
    ServiceModeCard *byokCard = nullptr;
    AIContentLanguageView *contentLanguage = nullptr;
    QWidget *zelvoContent = nullptr;
    ModelNoticeBar *relayMissing = nullptr;
    BuiltinBalancePanel *balancePanel = nullptr;
    QWidget *byokContent = nullptr;
    QComboBox *reasoning = nullptr;
    QLabel *reasoningDescription = nullptr;
    ModelEndpointGroup *textGroup = nullptr;
    ModelEndpointGroup *visionGroup = nullptr;
};

namespace ModelSettingsViewWidgets {

/// The picker label of a reasoning profile.
inline SettingsLocalization::Key profileLabel(ModelReasoningProfile profile)
{
    using Key = SettingsLocalization::Key;
    switch (profile) {
    case ModelReasoningProfile::ProviderDefault: return Key::reasoningProviderDefault;
    case ModelReasoningProfile::Savings: return Key::reasoningSavings;
    case ModelReasoningProfile::Balanced: return Key::reasoningBalanced;
    case ModelReasoningProfile::Deep: return Key::reasoningDeep;
    }
    return Key::reasoningBalanced;
}

/// The description under the picker.
inline SettingsLocalization::Key profileDescription(ModelReasoningProfile profile)
{
    using Key = SettingsLocalization::Key;
    switch (profile) {
    case ModelReasoningProfile::ProviderDefault: return Key::reasoningProviderDefaultDescription;
    case ModelReasoningProfile::Savings: return Key::reasoningSavingsDescription;
    case ModelReasoningProfile::Balanced: return Key::reasoningBalancedDescription;
    case ModelReasoningProfile::Deep: return Key::reasoningDeepDescription;
    }
    return Key::reasoningBalancedDescription;
}

/// The text with spaces and tabs (not line breaks) trimmed from both ends: how fields are stored.
inline QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace ModelSettingsViewWidgets

} // namespace zelvo
