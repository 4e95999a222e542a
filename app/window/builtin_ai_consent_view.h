#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

namespace zelvo {

class BuiltinAIConsentCenter;
class DesignButton;

/// What the consent sheet does beyond answering the consent centre; the hosting window provides it.
struct BuiltinAIConsentSheetActions
{
    /// The privacy policy page in the application's language.
    QUrl privacyURL;
    /// Opens a web link; false when nothing took it (the system's handler when empty).
    std::function<bool(const QUrl &)> openURL;
    /// Stores "models" as the settings window's tab ("settings.selectedTab").
    std::function<void()> chooseModelsTab;
    /// Opens the settings window, or brings it forward, on the stored tab.
    std::function<void()> openSettings;
};

/// The question asked once before anything goes through the maker's relay: a sheet exactly 480 px wide (its height
/// follows the wrapped texts) with the sparkles symbol, the title, what is sent and what is kept, the privacy link
/// and three choices: "暂不" declines, "用自己的密钥" declines and opens the AI tab of the settings, "同意并继续"
/// (also Return) accepts. Escape, like closing the sheet's window, emits `dismissed`, on which the host declines; the
/// sheet also goes, without a choice, when the centre stops showing the prompt.
class BuiltinAIConsentView final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    BuiltinAIConsentView(BuiltinAIConsentCenter &center, BuiltinAIConsentSheetActions actions,
                         QWidget *parent = nullptr);
    ~BuiltinAIConsentView() override;

    QPushButton *declineButton() const { return m_decline; }
    QPushButton *ownKeyButton() const { return m_ownKey; }
    DesignButton *acceptButton() const { return m_accept; }
    QLabel *privacyLink() const { return m_privacy; }

    /// Closes the sheet without counting it as the user's dismissal (the prompt moved or was answered).
    void closeQuietly();

    /// Escape dismisses the sheet as closing its window does.
    void reject() override;

Q_SIGNALS:
    /// The sheet's window was closed other than through its buttons.
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void declineChosen();
    void ownKeyChosen();
    void acceptChosen();

    QPointer<BuiltinAIConsentCenter> m_center;
    BuiltinAIConsentSheetActions m_actions;
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QLabel *m_storage = nullptr;
    QLabel *m_privacy = nullptr;
    QPushButton *m_decline = nullptr;
    QPushButton *m_ownKey = nullptr;
    DesignButton *m_accept = nullptr;
    bool m_quiet = false;
};

} // namespace zelvo
