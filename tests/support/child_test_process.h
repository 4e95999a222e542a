#pragma once

#include <QProcess>
#include <QProcessEnvironment>

namespace zelvo::test {

/// Starts this test executable again to run one test alone, usually a disabled one that only a child runs (say
/// "Suite.DISABLED_Name"), with `environment`. The child runs that test whichever shard of the executable the
/// parent is: the sharding variables are not passed on.
void startTestInChild(QProcess &child, const QString &test,
                      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

} // namespace zelvo::test
