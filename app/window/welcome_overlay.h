#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zelvo {

/// The first-run welcome over the whole session window: a scrim and, centred on it, a card 440 wide (its height
/// follows the content) with the title, the subtitle, the three pillars (spaces, canvas, AI) and the buttons
/// "跳过引导" and "开始". The view keeps no state: the window shows it while the welcome has not been seen and the
/// two actions decide what happens.
class WelcomeOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "sessionWindow.welcome";
    static constexpr const char *cardIdentifier = "sessionWindow.welcome.card";
    static constexpr const char *startIdentifier = "sessionWindow.welcome.start";
    static constexpr const char *skipIdentifier = "sessionWindow.welcome.skip";
    static constexpr int cardWidth = 440;

    WelcomeOverlay(std::function<void()> onStart, std::function<void()> onSkip, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *skipButton() const { return m_skip; }
    QLabel *title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makePillar(const QString &symbol, const char *titleText, const char *detailText, QWidget *parent);
    void placeCard();
    void refreshColors();

    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_start = nullptr;
    /// Each pillar's symbol, title and detail, recoloured with the appearance.
    QList<QLabel *> m_symbols;
    QList<QString> m_symbolNames;
    QList<QLabel *> m_pillarTitles;
    QList<QLabel *> m_pillarDetails;
    std::function<void()> m_onStart;
    std::function<void()> m_onSkip;
};

} // namespace zelvo
