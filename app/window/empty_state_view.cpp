/*
 * Builds a centred card with a symbol, a title, a message and, for some kinds, a button, over an
 * optional canvas background. The constructor fixes the kind, takes the texts from `copy` once and
 * creates the widgets. Everything that depends on light or dark appearance is left to
 * `refreshColors`, which runs at the end of construction and again on each appearance change. The
 * card must have its shadow effect before the first of those runs.
 */
#include "app/window/empty_state_view.h"

#include "app/window/cached_drop_shadow_effect.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/design_button.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using Texts = CanvasTransientLocalization;

// The island card: material, tint and hairline painted behind its content.
class IslandCard final : public QWidget
{
public:
    // The card paints its own island shape, so the background must stay translucent for what lies
    // outside that shape to show through.
    explicit IslandCard(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The appearance is read at paint time, so a repaint is enough to bring the card up to
        // date after a change.
        ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
    }
};

} // namespace

// The action title does more than supply words: the constructor creates a button only when it is
// set. `EmptyCanvas` leaves it empty and so gets none.
EmptyStateView::Copy EmptyStateView::copy(Kind kind)
{
    switch (kind) {
    case Kind::NoSession:
        return {Texts::text(Texts::Key::StartOrganizing), Texts::text(Texts::Key::ChooseSourceExplanation),
                Texts::text(Texts::Key::ChooseSource)};
    case Kind::EmptyCanvas:
        return {Texts::text(Texts::Key::CanvasIsEmpty), Texts::text(Texts::Key::EmptyCanvasExplanation),
                std::nullopt};
    case Kind::PermissionDenied:
        return {Texts::text(Texts::Key::FolderAccessRequired), Texts::text(Texts::Key::PermissionExplanation),
                Texts::text(Texts::Key::OpenSystemSettings)};
    }
    // Reached only with a value outside the enumerators. The switch has no default, so that a
    // compiler can warn when a new kind is not handled.
    return {};
}

QString EmptyStateView::symbolName(Kind kind)
{
    switch (kind) {
    case Kind::NoSession:
        return QStringLiteral("rectangle.badge.plus");
    case Kind::EmptyCanvas:
        return QStringLiteral("square.grid.3x3.topleft.filled");
    case Kind::PermissionDenied:
        return QStringLiteral("lock.shield");
    }
    return {};
}

EmptyStateView::EmptyStateView(Kind kind, std::function<void()> primaryAction, bool showsCanvasBackground,
                               QWidget *parent)
    : QWidget(parent), m_kind(kind), m_showsCanvasBackground(showsCanvasBackground)
{
    // The parts extend this name with a suffix, such as "sessionWindow.emptyState.card", so
    // renaming the identifier renames them all.
    const QString id = QString::fromLatin1(identifier);
    setObjectName(id);
    setAccessibleName(id);
    if (!showsCanvasBackground) {
        // Over an open canvas: clicks and drops go through to it.
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const Copy texts = copy(kind);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new IslandCard(this);
    m_card->setObjectName(id + QStringLiteral(".card"));
    m_card->setFixedWidth(340);
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 28, 28, 28);
    // The column adds no spacing of its own; the gaps of 12, 4 and 16 are inserted one by one. The
    // last is added only along with a button, so a card without one ends right at its bottom
    // margin.
    column->setSpacing(0);
    m_symbol = new QLabel(m_card);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol);
    column->addSpacing(12);
    m_title = new QLabel(texts.title, m_card);
    // Plain text keeps Qt from guessing at rich text, so angle brackets in a translation show as
    // they are.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(DesignTokens::Fonts::panelTitle());
    m_title->setObjectName(id + QStringLiteral(".title"));
    column->addWidget(m_title);
    column->addSpacing(4);
    m_message = new QLabel(texts.message, m_card);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    // The card is fixed at 340 wide with margins of 28 on both sides, which leaves 340 - 56 = 284
    // for the text. A longer message has to wrap and makes the card taller.
    m_message->setWordWrap(true);
    m_message->setFont(DesignTokens::Fonts::body());
    m_message->setObjectName(id + QStringLiteral(".message"));
    column->addWidget(m_message);
    if (texts.actionTitle) {
        column->addSpacing(16);
        m_button = new DesignButton(DesignButton::Kind::Primary, *texts.actionTitle, 34, m_card);
        m_button->setFullWidth(true);
        m_button->setObjectName(id + QStringLiteral(".primaryAction"));
        m_button->setAccessibleName(*texts.actionTitle);
        // Must come before the `connect` below, which moves `primaryAction` into the lambda; after
        // that its state can no longer be relied on.
        m_button->setEnabled(bool(primaryAction));
        connect(m_button, &QAbstractButton::clicked, this, [action = std::move(primaryAction)] {
            // Calling an empty `std::function` throws, so the check holds even if the button is
            // enabled later from outside.
            if (action)
                action();
        });
        column->addWidget(m_button);
    }

    auto *shadow = new CachedDropShadowEffect(m_card);
    // The card takes ownership of the effect. This has to precede `refreshColors`, which fetches
    // the effect back from the card and uses it without a null check.
    m_card->setGraphicsEffect(shadow);
    // Without a monitor the view keeps the colours of the first refresh. Using `this` as the
    // context ends the connection with the view.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &EmptyStateView::refreshColors);
    refreshColors();
}

EmptyStateView::~EmptyStateView() = default;

void EmptyStateView::refreshColors()
{
    namespace C = DesignTokens::Colors;
    const Appearance appearance = currentAppearance();
    const qreal ratio = devicePixelRatioF();
    QPixmap symbol = QPixmap::fromImage(
        SymbolIcons::render(symbolName(m_kind), 34, C::textTertiary().resolve(appearance), ratio));
    // Tells Qt how many pixels make up one point: at a ratio of 2, an image 68 pixels wide takes
    // up 34 points.
    symbol.setDevicePixelRatio(ratio);
    m_symbol->setPixmap(symbol);
    for (auto [label, color] : {std::pair{m_title, &C::textPrimary()}, std::pair{m_message, &C::textSecondary()}}) {
        QPalette palette = label->palette();
        // Changes one role in a copy of the label's palette, so its other colours stay as they
        // were.
        palette.setColor(QPalette::WindowText, color->resolve(appearance));
        label->setPalette(palette);
    }
    const ViewStyle::Shadow style = ViewStyle::islandShadow(ViewStyle::islandContainer(), appearance);
    // The cast is unchecked and relies on the effect set in the constructor. Code that reaches the
    // card through `card()` must not replace or remove that effect.
    auto *shadow = static_cast<QGraphicsDropShadowEffect *>(m_card->graphicsEffect());
    shadow->setColor(style.color);
    shadow->setBlurRadius(style.blurRadius);
    shadow->setOffset(style.offset);
    update();
}

void EmptyStateView::paintEvent(QPaintEvent *)
{
    if (!m_showsCanvasBackground)
        return;
    QPainter painter(this);
    // Resolves the colour on each paint, so the `update()` in `refreshColors` is all the
    // background needs.
    painter.fillRect(rect(), DesignTokens::Colors::canvasBackground().resolved());
}

} // namespace zelvo
