/*
 * Answers the web engine's requests for the document scheme by passing each to a queue under its
 * own number and turning the outcome into a reply or an engine error. A job may be destroyed
 * before its outcome arrives, so its destruction stops the queued request and the callback checks
 * the job again.
 */
#include "app/preview/document_scheme_handler.h"

#include "kit/preview/document_request_queue.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zelvo {

namespace {

QWebEngineUrlRequestJob::Error jobErrorFor(DocumentPreviewError::Case errorCase)
{
    using Case = DocumentPreviewError::Case;
    switch (errorCase) {
    case Case::BadRequest:
        return QWebEngineUrlRequestJob::UrlInvalid;
    case Case::Refused:
        return QWebEngineUrlRequestJob::RequestDenied;
    case Case::Missing:
        return QWebEngineUrlRequestJob::UrlNotFound;
    // These cases have no closer engine error and share the general failure below. Without a
    // default label, the compiler can warn when a new case is not handled.
    case Case::NotRegularFile:
    case Case::TooLarge:
    case Case::Changed:
    case Case::Unreadable:
    case Case::NotText:
        break;
    }
    return QWebEngineUrlRequestJob::RequestFailed;
}

} // namespace

DocumentSchemeHandler::DocumentSchemeHandler(const QString &file, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_queue(new DocumentRequestQueue(file, this))
{
}

DocumentSchemeHandler::~DocumentSchemeHandler() = default;

void DocumentSchemeHandler::registerScheme()
{
    // An unregistered name yields a scheme with an empty name, so a match means registration has
    // already happened and a repeated call does nothing.
    if (QWebEngineUrlScheme::schemeByName(DocumentResources::scheme).name() == DocumentResources::scheme)
        return;
    QWebEngineUrlScheme scheme(DocumentResources::scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the page is a secure context; never given local file access.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void DocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The page only reads: nothing is posted to the scheme.
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const quint64 id = m_nextRequest++;
    // The engine destroys a job it no longer wants; its answer is then dropped.
    connect(job, &QObject::destroyed, m_queue, [queue = m_queue, id] { queue->stop(id); });
    m_queue->start(id, job->requestUrl(), [job = QPointer(job)](const DocumentRequestQueue::Outcome &outcome) {
        if (!job)
            return;
        // An outcome without an answer must carry an error, which is dereferenced unchecked.
        if (!outcome.answer) {
            job->fail(jobErrorFor(outcome.error->errorCase()));
            return;
        }
        // The engine reads the buffer after this callback returns, so the job owns it and both go
        // together. The data is set first because QBuffer ignores setData once open.
        auto *buffer = new QBuffer(job);
        buffer->setData(outcome.answer->data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(outcome.answer->mimeType, buffer);
    });
}

} // namespace zelvo
