#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace zelvo {

class FallbackPreviewPicture;
class ThumbnailGenerator;

/// What the preview shows of a file no other renderer takes: an image as a picture made by the metadata helper
/// process, text from its first 256 KB (a longer file cut at a line end, with a note that only its start is shown), anything else (or an image without a picture) as its type's icon with its name,
/// kind and size. The file is read off the GUI thread.
class FallbackPreviewView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "preview.fallback";
    static constexpr qint64 textLimitBytes = 256 * 1024;

    /// What a file is shown as, learnt from the disk.
    struct Description
    {
        enum class Kind { Image, Text, Info };
        Kind kind = Kind::Info;
        /// The file's name.
        QString name;
        /// The MIME type's name and its description in the application's language.
        QString mimeType;
        QString kindText;
        QString iconName;
        std::optional<qint64> size;
        /// The start of a text file, decoded as UTF-8: a file longer than `textLimitBytes` up to the last line end
        /// read (or, one long line, up to the last whole character), and `cut` set.
        QString text;
        bool cut = false;
    };
    /// Reads what the description needs (the MIME type by name and content, the size, the start of a text file).
    static Description describe(const QString &path);

    FallbackPreviewView(const QUrl &url, std::shared_ptr<ThumbnailGenerator> thumbnails, QWidget *parent = nullptr);
    ~FallbackPreviewView() override;

    const QUrl &url() const { return m_url; }
    /// Nothing until the file was read.
    const std::optional<Description> &description() const { return m_description; }
    bool showsPicture() const { return !m_picture.isNull(); }
    /// Where the picture is drawn: as large as fits with its aspect kept, centred. Empty without a picture.
    QRect pictureRect() const;
    /// Whether the content is shown yet (`ready` was sent).
    bool isReady() const;
    QPlainTextEdit *textView() const { return m_text; }
    /// The note under a cut text that only the file's start is shown.
    QLabel *textCutNote() const { return m_textCut; }
    /// The note's text: "文件较大，只显示开头部分".
    static QString textCutText();
    QLabel *infoName() const { return m_infoName; }
    QLabel *infoDetail() const { return m_infoDetail; }

Q_SIGNALS:
    /// The content is shown (a picture, text or the information).
    void ready();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void described(const Description &description);
    void requestPicture();
    void showPicture(const std::optional<QImage> &picture);
    void showInfo();

    QUrl m_url;
    std::shared_ptr<ThumbnailGenerator> m_thumbnails;
    std::shared_ptr<std::atomic<bool>> m_withdrawn;
    std::optional<Description> m_description;
    QImage m_picture;
    /// The longer side in pixels of the picture last asked for, whether one is on its way, and which request that is.
    int m_askedPixels = 0;
    bool m_asking = false;
    quint64 m_pictureRequest = 0;
    QStackedLayout *m_stack = nullptr;
    FallbackPreviewPicture *m_picturePane = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QWidget *m_textPage = nullptr;
    QLabel *m_textCut = nullptr;
    QWidget *m_info = nullptr;
    QLabel *m_infoIcon = nullptr;
    QLabel *m_infoName = nullptr;
    QLabel *m_infoDetail = nullptr;
};

} // namespace zelvo
