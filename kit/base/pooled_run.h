#pragma once

#include "kit/base/named_pools.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zelvo {

/// `QtConcurrent::run(&pool, function, arguments...)` with the task entering the pool's level first (see
/// `NamedPools::enterLevel`): the way a task with a future reaches a named pool. The arguments are copied (or moved)
/// as `QtConcurrent::run` copies them, and a function whose first parameter is a `QPromise<T> &` gets the task's
/// promise as there. Started through `NamedPools::startAtLevel`, like every start.
template<typename Function, typename... Args>
auto runPooled(QThreadPool &pool, Function &&function, Args &&...args)
{
    using Decayed = std::decay_t<Function>;
    const auto launch = [&] {
        if constexpr (std::is_invocable_v<Decayed, std::decay_t<Args>...>) {
            return QtConcurrent::run(&pool, [&pool, function = std::forward<Function>(function),
                                             arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
                NamedPools::enterLevel(pool);
                return std::apply(function, std::move(arguments));
            });
        } else {
            using Value = typename QtPrivate::ArgResolver<Decayed>::PromiseType;
            return QtConcurrent::run(&pool, [&pool, function = std::forward<Function>(function),
                                             arguments = std::make_tuple(std::forward<Args>(args)...)](
                                                QPromise<Value> &promise) mutable {
                NamedPools::enterLevel(pool);
                std::apply([&](auto &&...unpacked) { std::invoke(function, promise, std::move(unpacked)...); },
                           std::move(arguments));
            });
        }
    };
    decltype(launch()) future;
    NamedPools::startAtLevel(pool, [&] { future = launch(); });
    return future;
}

} // namespace zelvo
