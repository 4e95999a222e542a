#pragma once

#include <QString>

namespace zelvo::test {

/// Absolute path of the checkout the tests were built from, for golden files and catalogs kept beside the tests.
/// It is compiled into one file only, so that the compiler cache serves every other file from any checkout folder.
QString sourceFolder();

/// Absolute path of an entry of the checkout, given relative to its root.
QString sourceFilePath(const QString &relative);

} // namespace zelvo::test
