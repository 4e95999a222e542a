#pragma once

#include "kit/base/named_pools.h"

#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <tuple>
#include <utility>

namespace zelvo {

/// `QtConcurrent::run(&pool, function, arguments...)` with the task entering the pool's level first (see
/// `NamedPools::enterLevel`): the way a task with a future reaches a named pool. The arguments are copied (or moved)
/// as `QtConcurrent::run` copies them.
template<typename Function, typename... Args>
auto runPooled(QThreadPool &pool, Function &&function, Args &&...args)
{
    return QtConcurrent::run(&pool, [&pool, function = std::forward<Function>(function),
                                     arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
        NamedPools::enterLevel(pool);
        return std::apply(function, std::move(arguments));
    });
}

} // namespace zelvo
