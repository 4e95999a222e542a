#pragma once

#include <QWidget>

namespace zelvo {

class AppModel;

/// The AI content-language section of the AI tab, shown under the service-mode cards.
///
/// What the tab hands in: the application model, whose AI content-language model the view observes and changes; the
/// tab builds the view only when there is an application model (it is absent otherwise) and the model outlives the
/// settings window's tabs. What the tab expects back: nothing but a widget that keeps itself up to date; the tab never
/// calls into it after building it.
class AIContentLanguageView final : public QWidget
{
    Q_OBJECT
public:
    AIContentLanguageView(AppModel &model, QWidget *parent = nullptr);
    ~AIContentLanguageView() override;

private:
    AppModel &m_model;
};

} // namespace zelvo
