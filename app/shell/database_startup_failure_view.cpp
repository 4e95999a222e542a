/*
 * Builds the page shown when startup fails and routes its two buttons to callbacks supplied by the
 * owner. The constructor creates the widgets from top to bottom and fills them through
 * setFailureKind() and setDetail(), which an owner can call again later. The page keeps no copy of
 * its texts: title() and detail() read back what the widgets hold.
 */
#include "app/shell/database_startup_failure_view.h"

#include "kit/vocabulary/settings_localization.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {

DatabaseStartupFailureView::DatabaseStartupFailureView(const QString &detail, std::function<void()> retry,
                                                       std::function<void()> quit, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("databaseStartupFailure"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addStretch();

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setAlignment(Qt::AlignCenter);
    m_explanation->setWordWrap(true);
    column->addWidget(m_explanation);
    // Writes both labels, so it has to follow their creation. The constructor takes no kind; an
    // owner with another one calls this again, as MainWindow::showStartupFailure does.
    setFailureKind(AppStartup::FailureKind::Upgrade);

    // The diagnostic text comes from the system (paths, reasons): plain, selectable, never interpreted.
    m_detail = new QPlainTextEdit(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setReadOnly(true);
    // Set after setReadOnly(), which changes the interaction flags itself and would otherwise
    // replace this choice.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_detail->setMaximumWidth(520);
    m_detail->setMaximumHeight(160);
    column->addWidget(m_detail, 0, Qt::AlignHCenter);
    setDetail(detail);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_quit = new QPushButton(SettingsLocalization::text(SettingsLocalization::Key::exitZelvo), this);
    m_retry = new QPushButton(SettingsLocalization::text(SettingsLocalization::Key::retry), this);
    m_retry->setDefault(true);
    m_retry->setAutoDefault(true);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();

    // Calling an empty std::function throws, so the test lets an owner leave a callback out; the
    // button then does nothing.
    connect(m_quit, &QPushButton::clicked, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    // Giving the page focus puts it on Retry, and a focused auto-default button is clicked by
    // Return even outside a dialog.
    setFocusProxy(m_retry);
}

DatabaseStartupFailureView::~DatabaseStartupFailureView() = default;

// The replacement for an empty text becomes the content itself, so detail() then returns the
// localized message and not an empty string.
void DatabaseStartupFailureView::setDetail(const QString &detail)
{
    m_detail->setPlainText(detail.isEmpty()
                               ? SettingsLocalization::text(SettingsLocalization::Key::unknownDatabaseStartupError)
                               : detail);
}

QString DatabaseStartupFailureView::detail() const
{
    return m_detail->toPlainText();
}

// Title and explanation change together. There is no default case: a value outside these three
// would leave the previous texts standing.
void DatabaseStartupFailureView::setFailureKind(AppStartup::FailureKind kind)
{
    switch (kind) {
    case AppStartup::FailureKind::Upgrade:
        m_title->setText(SettingsLocalization::text(SettingsLocalization::Key::startupFailureTitle));
        m_explanation->setText(SettingsLocalization::text(SettingsLocalization::Key::startupFailureInstructions));
        return;
    case AppStartup::FailureKind::Damaged:
        m_title->setText(SettingsLocalization::text(SettingsLocalization::StartupText::damagedTitle));
        m_explanation->setText(SettingsLocalization::text(SettingsLocalization::StartupText::damagedInstructions));
        return;
    case AppStartup::FailureKind::Locked:
        m_title->setText(SettingsLocalization::text(SettingsLocalization::StartupText::lockedTitle));
        m_explanation->setText(SettingsLocalization::text(SettingsLocalization::StartupText::lockedInstructions));
        return;
    }
}

QString DatabaseStartupFailureView::title() const
{
    return m_title->text();
}

} // namespace zelvo
