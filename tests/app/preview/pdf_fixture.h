#pragma once

// Small PDF files written by the tests: blank pages of given sizes and rotations; and the clean-up of the views'
// deferred deletions.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QString>

namespace zelvo::test {

/// Deletes what the views left for deletion once their test's objects are gone (the first member of a harness, so
/// that it goes last): a window left for later would otherwise outlive the test process's last event loop.
struct DeferredDeletes
{
    DeferredDeletes() = default;
    DeferredDeletes(const DeferredDeletes &) = delete;
    DeferredDeletes &operator=(const DeferredDeletes &) = delete;
    ~DeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

struct PdfFixturePage
{
    int width = 612;
    int height = 792;
    int rotate = 0;
};

/// A valid PDF of the pages, with a correct cross-reference table.
inline QByteArray pdfFixtureBytes(const QList<PdfFixturePage> &pages)
{
    QList<QByteArray> objects;
    QByteArray kids;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    for (const PdfFixturePage &page : pages) {
        QByteArray object = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
                            QByteArray::number(page.height) + "]";
        if (page.rotate != 0)
            object += " /Rotate " + QByteArray::number(page.rotate);
        object += " >>";
        objects.append(object);
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QList<PdfFixturePage> pdfFixturePages(int count, PdfFixturePage page = {})
{
    return QList<PdfFixturePage>(count, page);
}

} // namespace zelvo::test
