#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zelvo {

/// The first-run card that asks once whether crash reports and anonymous usage statistics may be sent: a scrim over
/// the whole window and, centred on it, a card 440 wide with the title, the subtitle, one checkbox row per consent,
/// the privacy link and "确认·继续". The boxes start from the stored choices (off for a new user), so that a choice
/// made in Settings before the prompt is what continuing keeps. Continuing, by the button or Return, hands the two
/// choices to the host; the card does not hide itself and keeps nothing.
class TelemetryConsentOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "telemetry.consent";
    static constexpr const char *cardIdentifier = "telemetry.consent.card";
    static constexpr const char *crashIdentifier = "telemetry.consent.crash";
    static constexpr const char *usageIdentifier = "telemetry.consent.usage";
    static constexpr const char *continueIdentifier = "telemetry.consent.continue";
    static constexpr const char *privacyIdentifier = "telemetry.consent.privacy";
    static constexpr int cardWidth = 440;
    /// The usage-analytics service named in the second row.
    static constexpr const char *analyticsServiceName = "Zelvo Analytics";

    /// `onContinue` takes the crash-report choice, then the usage-statistics one.
    TelemetryConsentOverlay(std::function<void(bool shareCrash, bool shareUsage)> onContinue, bool storedShareCrash,
                            bool storedShareUsage, std::function<void()> openPrivacyPolicy = {},
                            QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QCheckBox *crashBox() const { return m_crash; }
    QCheckBox *usageBox() const { return m_usage; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *privacyLink() const { return m_privacy; }

    /// Calls `onContinue` with the two boxes' states.
    void continueWithChoices();

    static QString titleText();
    static QString subtitleText();
    static QString crashTitleText();
    static QString crashDetailText();
    static QString usageTitleText();
    static QString usageDetailText();
    static QString privacyText();
    static QString continueText();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeRow(const char *identifier, QCheckBox *&box, bool checked, const QString &title,
                     const QString &detail);
    void placeCard();
    void refreshColors();

    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QCheckBox *m_crash = nullptr;
    QCheckBox *m_usage = nullptr;
    QPushButton *m_privacy = nullptr;
    QPushButton *m_continue = nullptr;
    QList<QLabel *> m_rowTitles;
    QList<QLabel *> m_rowDetails;
    std::function<void(bool, bool)> m_onContinue;
    std::function<void()> m_openPrivacyPolicy;
};

} // namespace zelvo
