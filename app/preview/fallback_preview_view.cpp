#include "app/preview/fallback_preview_view.h"

#include "app/preview/preview_log.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QThreadPool>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

QThreadPool &fallbackPreviewPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("file-preview"), QThread::NormalPriority, 2);
    return pool;
}

/// The first `limit` bytes of a regular file, opened without following a link or waiting on a pipe.
// The source text is the lookup key; lupdate collects it from here.
constexpr const char *fallbackTextCutSource = QT_TRANSLATE_NOOP("Kit", "文件较大，只显示开头部分");

std::optional<QByteArray> fallbackReadStart(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(qsizetype(std::min<qint64>(limit, info.st_size)));
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got <= 0)
                break;
            filled += got;
        }
        bytes.truncate(filled);
        ::close(fd);
        return bytes;
    }
    ::close(fd);
    return std::nullopt;
}

} // namespace

/// The picture of an image file, drawn as large as the view lets it be with its aspect kept, centred on the panel's
/// opaque ground. It asks for no size of its own, so the picture never decides how large the preview is.
class FallbackPreviewPicture final : public QWidget
{
public:
    explicit FallbackPreviewPicture(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("preview.fallback.picture"));
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        m_scaled = QPixmap();
        update();
    }

    /// Where the picture is drawn, in this widget's coordinates.
    QRect pictureRect() const
    {
        if (m_picture.isNull() || width() <= 0 || height() <= 0)
            return {};
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QRect place(QPoint(0, 0), fitted);
        place.moveCenter(rect().center());
        return place;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::Colors::panelBackground().resolve(appearanceForPalette(palette())));
        const QRect place = pictureRect();
        if (place.isEmpty())
            return;
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(place.size()) * dpr).toSize();
        if (m_scaled.isNull() || m_scaled.size() != pixels) {
            m_scaled = QPixmap::fromImage(m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(dpr);
        }
        painter.drawPixmap(place.topLeft(), m_scaled);
    }

private:
    QImage m_picture;
    QPixmap m_scaled;
};

FallbackPreviewView::Description FallbackPreviewView::describe(const QString &path)
{
    Description description;
    const QFileInfo info(path);
    description.name = info.fileName();
    static const QMimeDatabase database;
    // The content is read only from a regular file; a pipe or device is named by its type alone.
    const std::optional<QByteArray> start = info.isFile() ? fallbackReadStart(path, textLimitBytes) : std::nullopt;
    const QMimeType type = start ? database.mimeTypeForFileNameAndData(path, *start)
                                 : database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    description.mimeType = type.name();
    description.kindText = type.comment();
    description.iconName = type.iconName();
    if (info.isFile())
        description.size = info.size();
    if (type.name().startsWith(QLatin1StringView("image/"))) {
        description.kind = Description::Kind::Image;
    } else if (start && type.inherits(QStringLiteral("text/plain"))) {
        description.kind = Description::Kind::Text;
        QByteArrayView shown(*start);
        // A longer file is shown up to the last line end read, so that no line is shown in part; the decoder keeps
        // a character cut at the end to itself.
        description.cut = info.size() > start->size();
        if (description.cut) {
            if (const qsizetype lineEnd = shown.lastIndexOf('\n'); lineEnd >= 0)
                shown = shown.first(lineEnd + 1);
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        description.text = QString(decoder.decode(shown));
    }
    return description;
}

FallbackPreviewView::FallbackPreviewView(const QUrl &url, std::shared_ptr<ThumbnailGenerator> thumbnails,
                                         QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_thumbnails(std::move(thumbnails))
    , m_withdrawn(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QString::fromLatin1(identifier));
    m_stack = new QStackedLayout(this);
    m_picturePane = new FallbackPreviewPicture(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(QFont(QStringLiteral("monospace")));
    m_textPage = new QWidget(this);
    m_text->setParent(m_textPage);
    m_textCut = new QLabel(m_textPage);
    m_textCut->setFont(DesignTokens::Fonts::caption());
    m_textCut->setAlignment(Qt::AlignCenter);
    m_textCut->hide();
    auto *textLayout = new QVBoxLayout(m_textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(m_text);
    textLayout->addWidget(m_textCut);
    m_info = new QWidget(this);
    m_infoIcon = new QLabel(m_info);
    m_infoIcon->setAlignment(Qt::AlignCenter);
    m_infoName = new QLabel(m_info);
    m_infoName->setFont(DesignTokens::Fonts::bodyEmphasis());
    m_infoName->setAlignment(Qt::AlignCenter);
    m_infoName->setWordWrap(true);
    m_infoDetail = new QLabel(m_info);
    m_infoDetail->setFont(DesignTokens::Fonts::caption());
    m_infoDetail->setAlignment(Qt::AlignCenter);
    auto *infoLayout = new QVBoxLayout(m_info);
    infoLayout->addStretch();
    infoLayout->addWidget(m_infoIcon);
    infoLayout->addWidget(m_infoName);
    infoLayout->addWidget(m_infoDetail);
    infoLayout->addStretch();
    m_stack->addWidget(new QWidget(this)); // nothing until the file is read
    m_stack->addWidget(m_picturePane);
    m_stack->addWidget(m_textPage);
    m_stack->addWidget(m_info);

    const QString path = url.toLocalFile();
    QPointer<FallbackPreviewView> guard(this);
    NamedPools::start(fallbackPreviewPool(), [guard, path] {
        Description description;
        try {
            description = describe(path);
        } catch (...) {
            qCWarning(lcFilePreview) << "fallback preview: cannot describe" << path;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, description] {
                if (guard)
                    guard->described(description);
            },
            Qt::QueuedConnection);
    });
}

QString FallbackPreviewView::textCutText()
{
    return KitTextContext::current().text(fallbackTextCutSource);
}

bool FallbackPreviewView::isReady() const
{
    // The first page stands for "nothing read yet".
    return m_stack->currentIndex() != 0;
}

FallbackPreviewView::~FallbackPreviewView()
{
    m_withdrawn->store(true, std::memory_order_release);
}

void FallbackPreviewView::described(const Description &description)
{
    m_description = description;
    switch (description.kind) {
    case Description::Kind::Image:
        requestPicture();
        return;
    case Description::Kind::Text:
        m_text->setPlainText(description.text);
        m_textCut->setText(textCutText());
        m_textCut->setVisible(description.cut);
        m_stack->setCurrentWidget(m_textPage);
        Q_EMIT ready();
        return;
    case Description::Kind::Info:
        break;
    }
    showInfo();
}

void FallbackPreviewView::requestPicture()
{
    if (!m_thumbnails) {
        showInfo();
        return;
    }
    ThumbnailRequest request;
    request.path = m_url.toLocalFile();
    request.size = QSizeF(std::max(width(), 480), std::max(height(), 480));
    request.scale = devicePixelRatioF();
    request.withdrawn = m_withdrawn;
    m_askedPixels = ThumbnailGenerator::pixelSize(request.size, request.scale);
    m_asking = true;
    const quint64 asked = ++m_pictureRequest;
    QPointer<FallbackPreviewView> guard(this);
    m_thumbnails->generate(request, [guard, asked](std::optional<QImage> picture) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, asked, picture] {
                // Only the answer to the latest request counts.
                if (guard && asked == guard->m_pictureRequest)
                    guard->showPicture(picture);
            },
            Qt::QueuedConnection);
    });
}

void FallbackPreviewView::showPicture(const std::optional<QImage> &picture)
{
    m_asking = false;
    if (!picture || picture->isNull()) {
        // A larger picture that could not be made leaves the one shown.
        if (m_picture.isNull())
            showInfo();
        return;
    }
    const bool first = m_picture.isNull();
    m_picture = *picture;
    m_picturePane->setPicture(m_picture);
    m_stack->setCurrentWidget(m_picturePane);
    if (first)
        Q_EMIT ready();
}

void FallbackPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture was made for the room the view had; grown past it, a picture made as large as asked (the file is
    // larger still) is asked for again at the new size. A smaller one is the whole file already.
    if (m_picture.isNull() || m_asking || !m_thumbnails)
        return;
    const bool wholeFile = std::max(m_picture.width(), m_picture.height()) < m_askedPixels - 1;
    if (!wholeFile && ThumbnailGenerator::pixelSize(QSizeF(size()), devicePixelRatioF()) > m_askedPixels)
        requestPicture();
}

void FallbackPreviewView::showInfo()
{
    const Description &description = *m_description;
    const QIcon icon = QIcon::fromTheme(description.iconName, QIcon::fromTheme(QStringLiteral("text-x-generic")));
    m_infoIcon->setPixmap(icon.pixmap(64, 64));
    m_infoName->setText(description.name);
    QString detail = description.kindText;
    if (description.size)
        detail += QStringLiteral(" · ") + QLocale().formattedDataSize(*description.size);
    m_infoDetail->setText(detail);
    m_stack->setCurrentWidget(m_info);
    Q_EMIT ready();
}

QRect FallbackPreviewView::pictureRect() const
{
    const QRect place = m_picturePane->pictureRect();
    return place.isEmpty() ? place : place.translated(m_picturePane->mapTo(this, QPoint(0, 0)));
}

} // namespace zelvo
