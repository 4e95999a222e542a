/*
 * Builds a card with a heading, three pillars and two buttons over a scrim, and reports the
 * pressed button through a callback. The constructor creates the whole widget tree once;
 * makePillar adds the labels of each pillar to member lists as it goes. refreshColors later walks
 * those lists, so colours and symbols can change without rebuilding anything. After construction,
 * an appearance change leads to refreshColors and a resize leads to placeCard.
 */
#include "app/window/welcome_overlay.h"

#include "app/window/card_overlay_parts.h"

#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace C = DesignTokens::Colors;

// QT_TRANSLATE_NOOP only marks a literal for extraction and yields it unchanged. The translation
// happens when the constructor and makePillar pass these to KitTextContext, so the labels keep the
// language that was current at construction.
constexpr const char *welcomeTitleText = QT_TRANSLATE_NOOP("Kit", "在无限画布上让每个文件各归其位");
constexpr const char *welcomeSubtitleText = QT_TRANSLATE_NOOP("Kit", "文件留在原地——管理在画布上发生");
constexpr const char *welcomeSpacesTitle = QT_TRANSLATE_NOOP("Kit", "空间");
constexpr const char *welcomeSpacesDetail = QT_TRANSLATE_NOOP("Kit", "一件事一个空间，同一份文件可进多个空间（不是副本）");
constexpr const char *welcomeCanvasTitle = QT_TRANSLATE_NOOP("Kit", "画布");
constexpr const char *welcomeCanvasDetail = QT_TRANSLATE_NOOP("Kit", "层层嵌套的文件夹，摊平成一眼全局的画布");
constexpr const char *welcomeAITitle = QT_TRANSLATE_NOOP("Kit", "AI");
constexpr const char *welcomeAIDetail = QT_TRANSLATE_NOOP("Kit", "说句人话让 AI 整理——先提议、你确认、随时撤销");
constexpr const char *welcomeSkipText = QT_TRANSLATE_NOOP("Kit", "跳过引导");
constexpr const char *welcomeStartText = QT_TRANSLATE_NOOP("Kit", "开始");

// With 32 on both sides, a card 440 wide leaves 376 for its content.
constexpr int welcomeInset = 32;
constexpr qreal welcomeSymbolSize = 22;
// The symbol column is wider than the 22 symbol and fixed, so the words of all three pillars start
// at the same x: 12 margin + 28 frame + 12 spacing = 52 from the pillar's left edge.
constexpr int welcomeSymbolFrame = 28;

} // namespace

WelcomeOverlay::WelcomeOverlay(std::function<void()> onStart, std::function<void()> onSkip, QWidget *parent)
    : QWidget(parent), m_onStart(std::move(onStart)), m_onSkip(std::move(onSkip))
{
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    const KitTextContext texts = KitTextContext::current();

    m_card = CardOverlayParts::newCard(this);
    m_card->setObjectName(QString::fromLatin1(cardIdentifier));
    m_card->setFixedWidth(cardWidth);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(welcomeInset, welcomeInset, welcomeInset, welcomeInset);
    // The layout adds no spacing of its own; the gaps between the blocks are the explicit
    // addSpacing calls of 8 and 16.
    column->setSpacing(0);

    m_title = CardOverlayParts::label(texts.text(welcomeTitleText), DesignTokens::Fonts::panelTitle(), m_card, true);
    m_title->setObjectName(QStringLiteral("sessionWindow.welcome.title"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = CardOverlayParts::label(texts.text(welcomeSubtitleText), DesignTokens::Fonts::body(), m_card, true);
    m_subtitle->setObjectName(QStringLiteral("sessionWindow.welcome.subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(16);

    auto *pillars = new QVBoxLayout;
    pillars->setSpacing(8);
    pillars->addWidget(makePillar(QStringLiteral("square.on.square"), welcomeSpacesTitle, welcomeSpacesDetail, m_card));
    pillars->addWidget(makePillar(QStringLiteral("square.grid.2x2"), welcomeCanvasTitle, welcomeCanvasDetail, m_card));
    pillars->addWidget(makePillar(QStringLiteral("sparkles"), welcomeAITitle, welcomeAIDetail, m_card));
    column->addLayout(pillars);
    column->addSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // This stretch and the one after the buttons share the spare width equally, which keeps the
    // pair centred.
    buttons->addStretch(1);
    m_skip = new QPushButton(texts.text(welcomeSkipText), m_card);
    m_skip->setObjectName(QString::fromLatin1(skipIdentifier));
    // Without this, Qt could make the button react to Return when the overlay sits inside a
    // dialog.
    m_skip->setAutoDefault(false);
    m_start = new QPushButton(texts.text(welcomeStartText), m_card);
    m_start->setObjectName(QString::fromLatin1(startIdentifier));
    m_start->setAutoDefault(false);
    buttons->addWidget(m_skip);
    buttons->addWidget(m_start);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Calling an empty std::function throws, so both handlers test theirs first; with no callback,
    // the click does nothing. The overlay neither hides nor deletes itself here, which leaves that
    // to the callback.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_onSkip)
            m_onSkip();
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_onStart)
            m_onStart();
    });

    // Without a monitor the overlay still works, but keeps the colours set by the call below.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &WelcomeOverlay::refreshColors);
    // Must come after all labels and pillars exist, because it uses m_title and m_subtitle without
    // a check and walks the pillar lists.
    refreshColors();
    // Takes the parent's size once, at construction. Later changes reach the card through this
    // widget's own resizeEvent.
    if (parent)
        setGeometry(parent->rect());
    // Qt holds back the resize event of a widget that is not shown yet, so the card is placed here
    // directly.
    placeCard();
}

// Builds one row, with the symbol on the left and title over detail on the right, and registers
// its labels for refreshColors. The symbol label stays empty until refreshColors renders its
// pixmap, so a pillar added after that call would need another one.
QWidget *WelcomeOverlay::makePillar(const QString &symbol, const char *titleText, const char *detailText,
                                    QWidget *parent)
{
    const KitTextContext texts = KitTextContext::current();
    auto *pillar = new CardOverlayRegion(parent);
    pillar->setObjectName(QStringLiteral("sessionWindow.welcome.pillar"));
    auto *row = new QHBoxLayout(pillar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *glyph = new QLabel(pillar);
    glyph->setFixedWidth(welcomeSymbolFrame);
    glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(glyph, 0, Qt::AlignTop);
    // The label and its symbol name must be appended together: refreshColors pairs the two lists
    // by index.
    m_symbols.append(glyph);
    m_symbolNames.append(symbol);

    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    QLabel *title = CardOverlayParts::label(texts.text(titleText), DesignTokens::Fonts::bodyEmphasis(), pillar, false);
    QLabel *detail = CardOverlayParts::label(texts.text(detailText), DesignTokens::Fonts::caption(), pillar, true);
    title->setObjectName(QStringLiteral("sessionWindow.welcome.pillarTitle"));
    detail->setObjectName(QStringLiteral("sessionWindow.welcome.pillarDetail"));
    words->addWidget(title);
    words->addWidget(detail);
    // Stretch 1 gives the words all the width that the fixed symbol column leaves over.
    row->addLayout(words, 1);
    m_pillarTitles.append(title);
    m_pillarDetails.append(detail);
    return pillar;
}

// Safe to repeat: it sets colours and pixmaps on existing labels and adds none.
void WelcomeOverlay::refreshColors()
{
    CardOverlayParts::setLabelColor(m_title, C::textPrimary().resolved());
    CardOverlayParts::setLabelColor(m_subtitle, C::textSecondary().resolved());
    // std::as_const keeps the range loop from detaching the shared Qt list, which would copy it.
    for (QLabel *title : std::as_const(m_pillarTitles))
        CardOverlayParts::setLabelColor(title, C::textPrimary().resolved());
    for (QLabel *detail : std::as_const(m_pillarDetails))
        CardOverlayParts::setLabelColor(detail, C::textSecondary().resolved());
    const QColor accent = C::accent().resolved();
    // Symbols are rendered for the current pixel ratio so that they stay sharp on high-density
    // screens.
    const qreal ratio = devicePixelRatioF();
    for (qsizetype i = 0; i < m_symbols.size(); ++i)
        m_symbols.at(i)->setPixmap(QPixmap::fromImage(SymbolIcons::render(m_symbolNames.at(i), welcomeSymbolSize,
                                                                           accent, ratio)));
    // Setting label colours does not repaint the overlay itself, so the scrim is scheduled for
    // repainting here.
    update();
}

void WelcomeOverlay::placeCard()
{
    CardOverlayParts::placeCard(this, m_card, cardWidth);
}

// Qt paints child widgets after their parent, so the card appears above the scrim.
void WelcomeOverlay::paintEvent(QPaintEvent *)
{
    CardOverlayParts::paintScrim(this);
}

void WelcomeOverlay::mousePressEvent(QMouseEvent *event)
{
    // The scrim takes every click: nothing under it is reachable until a button is chosen.
    event->accept();
}

void WelcomeOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

} // namespace zelvo
