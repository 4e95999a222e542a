#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvo::test {

/// Asks the test main to run every test of this executable on a thread of its own while the GUI thread serves
/// queued calls: for the tests of components that the application runs only off the GUI thread (the apply engine,
/// the safe file operations), so that they run as they do there. Call it from one namespace-scope initializer of
/// the executable; answers true.
bool runTestsOffGuiThread();
/// Whether the executable asked for that.
bool testsRunOffGuiThread();

/// Runs `body` on a thread of its own and waits for it: its value is answered, what it throws is rethrown.
template<typename Body>
auto offGuiThread(Body &&body) -> std::invoke_result_t<Body &>
{
    using Value = std::invoke_result_t<Body &>;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>> result{};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            if constexpr (std::is_void_v<Value>)
                body();
            else
                result.emplace(body());
        } catch (...) {
            error = std::current_exception();
        }
    }));
    thread->start();
    thread->wait();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Value>)
        return std::move(*result);
}

/// Runs `body` on the GUI thread and waits for it, from a test that runs off it: for the parts of a test that drive
/// GUI-thread objects (a runner whose signals arrive there).
template<typename Body>
void onGuiThread(Body &&body)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        body();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { body(); }, Qt::BlockingQueuedConnection);
}

} // namespace zelvo::test
