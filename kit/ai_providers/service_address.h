#pragma once

#include <QString>

#include <functional>

class QUrl;

namespace zelvo {

/// Whether a service address may carry a key: valid, with a host, https (or http to a loopback host), and without
/// user info, a query or a fragment. The path is the caller's to check.
bool isAcceptableServiceURL(const QUrl &url);

/// The address of an outside service: the build constant `buildValue`, overridden by the environment variable
/// `variable` when that is set; trimmed and without trailing slashes. An address that fails
/// `isAcceptableServiceURL` or `pathAcceptable` is refused, logged once (without user info or query), and counts as
/// empty (not configured).
QString configuredServiceAddress(const char *variable, const char *buildValue,
                                 const std::function<bool(const QString &path)> &pathAcceptable);

} // namespace zelvo
