/*
 * Lets requests for the document scheme and data URLs through untouched and blocks the rest; QUrl
 * lowercases schemes, so a URL's letter case makes no difference.
 */
#include "app/preview/document_request_interceptor.h"

#include "kit/preview/document_resources.h"

#include <QWebEngineUrlRequestInfo>

namespace zelvo {

bool DocumentRequestInterceptor::allows(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String(DocumentResources::scheme) || scheme == u"data";
}

void DocumentRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allows(info.requestUrl()))
        info.block(true);
}

} // namespace zelvo
