#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvo {

class AIContentLanguageModel;
class AIContentLanguageSheet;
class AppModel;

/// The AI content-language section of the AI tab, shown under the service-mode cards.
///
/// What the tab hands in: the application model, whose AI content-language model the view observes and changes; the
/// tab builds the view only when there is an application model (it is absent otherwise) and the model outlives the
/// settings window's tabs. What the tab expects back: nothing but a widget that keeps itself up to date; the tab never
/// calls into it after building it.
///
/// The section has no state of its own beyond its widgets: the language menu, the queue block (progress of the
/// regeneration, pause or continue), the notice and the files waiting to be regenerated, and the confirmation sheet
/// while the model holds a preview. Shown, it reloads the model; while files are queued and no run goes on it reloads
/// once a second, so that work other parts of the application do on the queue shows.
class AIContentLanguageView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pollIntervalMs = 1000;

    AIContentLanguageView(AppModel &model, QWidget *parent = nullptr);
    /// A section over a model of the caller's choosing (tests).
    explicit AIContentLanguageView(AIContentLanguageModel &model, QWidget *parent = nullptr);
    ~AIContentLanguageView() override;

    /// The confirmation sheet shown now; null without one.
    AIContentLanguageSheet *sheet() const;
    /// Whether the once-a-second reload runs (files queued, the section on screen).
    bool isPolling() const;
    /// One tick of the reload: reloads unless a run goes on.
    void poll();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Parts;

    void build();
    void refresh();
    void refreshQueue();
    void refreshFailures();
    void refreshSheet();
    void updatePolling();
    void applyColors();

    AIContentLanguageModel &m_language;
    std::unique_ptr<Parts> m_parts;
    QPointer<AIContentLanguageSheet> m_sheet;
    QTimer *m_poll = nullptr;
};

} // namespace zelvo
