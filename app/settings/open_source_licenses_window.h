#pragma once

#include "kit/notices/open_source_license_catalog.h"

#include <QWidget>

#include <memory>
#include <optional>

class QListWidget;
class QTextDocument;

namespace zelvo {

/// The window in which the user reads the licence notices: the components on the left, the selected one's name,
/// version, licence and notice text on the right, a footer below. Closing it (also by Escape) only hides it.
class OpenSourceLicensesWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int listWidth = 190;

    /// Without a catalog, or with an empty one, the window shows only its failure text and the footer.
    explicit OpenSourceLicensesWindow(std::optional<OpenSourceLicenseCatalog> catalog, QWidget *parent = nullptr);
    ~OpenSourceLicensesWindow() override;

    /// The id of the selected entry.
    std::optional<QString> selection() const;
    /// Selects the entry with the id (its notice is read again).
    void select(const QString &id);
    /// The notice text shown, or the failure text.
    QString licenseText() const;
    /// A long notice is still being prepared for the text pane (it shows empty meanwhile).
    bool isTextPending() const;
    /// What the text pane holds now.
    QString shownText() const;

    /// Texts of the window, looked up by their Chinese source.
    static QString title();
    static QString failureText();
    static QString footerText();
    static QString thanksText();
    static QList<const char *> sourceTexts();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void reloadText();
    void showLicenseText();
    void adoptDocument(QTextDocument *document, quint64 generation);
    void refreshColors();

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

/// The one notices window of the process, made on first use and kept: every opening shows the same window with its
/// selection.
class OpenSourceLicensesWindowController final
{
public:
    /// The application's controller, reading the embedded notices.
    static OpenSourceLicensesWindowController &shared();
    /// A controller reading the notices inside another resource folder (tests).
    explicit OpenSourceLicensesWindowController(const QString &resourceFolder);
    ~OpenSourceLicensesWindowController();

    /// Shows the window and brings it to the front with keyboard focus.
    void showWindow();
    OpenSourceLicensesWindow *window() const;

private:
    std::unique_ptr<OpenSourceLicensesWindow> m_window;
};

} // namespace zelvo
