/*
 * Covers its parent with a scrim and a card that asks two yes-or-no questions, each a row whose
 * box starts from the stored choice. The overlay stores nothing: the button and the Return and
 * Enter keys lead to one handler that passes both box states to the callback. The constructor
 * builds the widgets, then colours them, then places the card, since the later steps work on what
 * the earlier ones made.
 */
#include "app/window/telemetry_consent_overlay.h"

#include "app/window/card_overlay_parts.h"

#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/view_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace C = DesignTokens::Colors;

// QT_TRANSLATE_NOOP only marks a text for extraction under the "Kit" context and yields the
// literal itself; the lookup happens when the static text functions below run.
constexpr const char *consentTitleSource = QT_TRANSLATE_NOOP("Kit", "帮助改进 Zelvo");
constexpr const char *consentSubtitleSource = QT_TRANSLATE_NOOP("Kit", "两项都默认关闭，随时可在「设置 › 通用 › 隐私」更改。");
constexpr const char *consentCrashTitleSource = QT_TRANSLATE_NOOP("Kit", "发送崩溃报告");
constexpr const char *consentCrashDetailSource = QT_TRANSLATE_NOOP(
    "Kit", "崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。");
constexpr const char *consentUsageTitleSource = QT_TRANSLATE_NOOP("Kit", "发送匿名使用数据");
// The %@ is the place for the analytics service's name, the single argument that usageDetailText
// passes, so a new wording has to keep it.
constexpr const char *consentUsageDetailSource = QT_TRANSLATE_NOOP(
    "Kit", "只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 %@（欧盟）匿名处理；不含文件名、路径或任何输入内容。");
constexpr const char *consentPrivacySource = QT_TRANSLATE_NOOP("Kit", "隐私政策");
constexpr const char *consentContinueSource = QT_TRANSLATE_NOOP("Kit", "确认·继续");

constexpr int consentInset = 32;

// One consent row: a rounded region fill behind the box and its two texts; a click anywhere on it toggles the box.
class ConsentRow final : public CardOverlayRegion
{
public:
    explicit ConsentRow(QWidget *parent) : CardOverlayRegion(parent) {}
    QCheckBox *box = nullptr;

protected:
    // Toggles on the press, not the release. A left press that the box takes itself does not
    // arrive here, so one click does not toggle twice. Accepting the other buttons too keeps them
    // from travelling on to the widgets behind the row.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && box)
            box->toggle();
        event->accept();
    }
};

// The privacy link: the caption font in the accent colour, without a bezel.
class ConsentLink final : public QPushButton
{
public:
    explicit ConsentLink(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Inside a dialog a push button is auto-default, so a focused link would take the default
        // role from the continue button.
        setAutoDefault(false);
        setFont(DesignTokens::Fonts::caption());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Measured with the caption font that paintEvent draws with, because the default hint would
    // allow for a bezel that is not drawn. A text 60 wide and 14 high asks for 62 by 18, and the
    // Fixed size policy makes layouts keep to that.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(DesignTokens::Fonts::caption());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(DesignTokens::Fonts::caption());
        painter.setPen(C::accent().resolve(currentAppearance()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

QString TelemetryConsentOverlay::titleText()
{
    return KitTextContext::current().text(consentTitleSource);
}

QString TelemetryConsentOverlay::subtitleText()
{
    return KitTextContext::current().text(consentSubtitleSource);
}

QString TelemetryConsentOverlay::crashTitleText()
{
    return KitTextContext::current().text(consentCrashTitleSource);
}

QString TelemetryConsentOverlay::crashDetailText()
{
    return KitTextContext::current().text(consentCrashDetailSource);
}

QString TelemetryConsentOverlay::usageTitleText()
{
    return KitTextContext::current().text(consentUsageTitleSource);
}

QString TelemetryConsentOverlay::usageDetailText()
{
    return KitTextContext::current().format(consentUsageDetailSource, {QString::fromLatin1(analyticsServiceName)});
}

QString TelemetryConsentOverlay::privacyText()
{
    return KitTextContext::current().text(consentPrivacySource);
}

QString TelemetryConsentOverlay::continueText()
{
    return KitTextContext::current().text(consentContinueSource);
}

// The two stored choices only set the first state of the boxes. Either callback may be empty, in
// which case its button does nothing.
TelemetryConsentOverlay::TelemetryConsentOverlay(std::function<void(bool, bool)> onContinue, bool storedShareCrash,
                                                 bool storedShareUsage, std::function<void()> openPrivacyPolicy,
                                                 QWidget *parent)
    : QWidget(parent), m_onContinue(std::move(onContinue)), m_openPrivacyPolicy(std::move(openPrivacyPolicy))
{
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_card = CardOverlayParts::newCard(this);
    m_card->setObjectName(QString::fromLatin1(cardIdentifier));
    m_card->setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(consentInset, consentInset, consentInset, consentInset);
    column->setSpacing(0);

    m_title = CardOverlayParts::label(titleText(), DesignTokens::Fonts::panelTitle(), m_card, true);
    m_title->setObjectName(QStringLiteral("telemetry.consent.title"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = CardOverlayParts::label(subtitleText(), DesignTokens::Fonts::body(), m_card, true);
    m_subtitle->setObjectName(QStringLiteral("telemetry.consent.subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(16);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    rows->addWidget(makeRow(crashIdentifier, m_crash, storedShareCrash, crashTitleText(), crashDetailText()));
    rows->addWidget(makeRow(usageIdentifier, m_usage, storedShareUsage, usageTitleText(), usageDetailText()));
    column->addLayout(rows);
    column->addSpacing(16);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    m_privacy = new ConsentLink(privacyText(), m_card);
    m_privacy->setObjectName(QString::fromLatin1(privacyIdentifier));
    bar->addWidget(m_privacy, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    m_continue = new QPushButton(continueText(), m_card);
    m_continue->setObjectName(QString::fromLatin1(continueIdentifier));
    m_continue->setDefault(true);
    bar->addWidget(m_continue, 0, Qt::AlignVCenter);
    column->addLayout(bar);

    connect(m_continue, &QPushButton::clicked, this, &TelemetryConsentOverlay::continueWithChoices);
    connect(m_privacy, &QPushButton::clicked, this, [this] {
        if (m_openPrivacyPolicy)
            m_openPrivacyPolicy();
    });
    // The continue button is the card's default: Return (or Enter) anywhere on the card continues.
    for (const QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt reports the main key as Key_Return and the keypad one as Key_Enter, so each needs its
        // own shortcut.
        auto *shortcut = new QShortcut(key, this);
        // Active while the overlay or a widget inside it has the focus, so Return elsewhere in the
        // window is left alone.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &TelemetryConsentOverlay::continueWithChoices);
    }

    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &TelemetryConsentOverlay::refreshColors);
    // Called once by hand because the signal only comes with a later change. It uses the labels
    // and both boxes, so it has to follow the rows.
    refreshColors();
    // Fits the parent once. Nothing here follows the parent's later resizes, so the owner has to
    // resize the overlay, and resizeEvent then places the card again.
    if (parent)
        setGeometry(parent->rect());
    placeCard();
}

// Hands the new box out through `box`, which is how m_crash and m_usage get their values, and adds
// both labels to the lists that refreshColors walks. A row built without those appends would keep
// its first colours.
QWidget *TelemetryConsentOverlay::makeRow(const char *rowIdentifier, QCheckBox *&box, bool checked,
                                          const QString &title, const QString &detail)
{
    auto *row = new ConsentRow(m_card);
    row->setObjectName(QString::fromLatin1(rowIdentifier));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(4);
    box = new QCheckBox(row);
    box->setObjectName(QString::fromLatin1(rowIdentifier) + QStringLiteral(".box"));
    // The box has no text of its own, since the title is a separate label, so assistive tools get
    // the title from here.
    box->setAccessibleName(title);
    box->setChecked(checked);
    row->box = box;
    line->addWidget(box, 0, Qt::AlignTop);

    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    QLabel *titleLabel = CardOverlayParts::label(title, DesignTokens::Fonts::bodyEmphasis(), row, true);
    QLabel *detailLabel = CardOverlayParts::label(detail, DesignTokens::Fonts::caption(), row, true);
    titleLabel->setObjectName(QStringLiteral("telemetry.consent.rowTitle"));
    detailLabel->setObjectName(QStringLiteral("telemetry.consent.rowDetail"));
    words->addWidget(titleLabel);
    words->addWidget(detailLabel);
    line->addLayout(words, 1);
    m_rowTitles.append(titleLabel);
    m_rowDetails.append(detailLabel);
    return row;
}

// Reads the boxes at the moment of continuing, so earlier toggles are not reported on their own.
// The overlay does not hide itself here; that is left to the callback.
void TelemetryConsentOverlay::continueWithChoices()
{
    if (m_onContinue)
        m_onContinue(m_crash->isChecked(), m_usage->isChecked());
}

// The label and palette colours are set as resolved values, so they have to be resolved and set
// again at each appearance change.
void TelemetryConsentOverlay::refreshColors()
{
    CardOverlayParts::setLabelColor(m_title, C::textPrimary().resolved());
    CardOverlayParts::setLabelColor(m_subtitle, C::textSecondary().resolved());
    for (QLabel *title : std::as_const(m_rowTitles))
        CardOverlayParts::setLabelColor(title, C::textPrimary().resolved());
    for (QLabel *detail : std::as_const(m_rowDetails))
        CardOverlayParts::setLabelColor(detail, C::textSecondary().resolved());
    for (QCheckBox *box : {m_crash, m_usage}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Highlight, C::accent().resolved());
        box->setPalette(palette);
    }
    update();
}

void TelemetryConsentOverlay::placeCard()
{
    CardOverlayParts::placeCard(this, m_card, cardWidth);
}

void TelemetryConsentOverlay::paintEvent(QPaintEvent *)
{
    CardOverlayParts::paintScrim(this);
}

void TelemetryConsentOverlay::mousePressEvent(QMouseEvent *event)
{
    // The scrim takes every click and does not dismiss the card: only continuing ends it.
    event->accept();
}

void TelemetryConsentOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Relies on m_card, which the constructor makes before it sets the geometry, so the card
    // exists by the time a resize arrives.
    placeCard();
}

} // namespace zelvo
