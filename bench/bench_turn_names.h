#pragma once

// Which event a long GUI-thread turn was spent on. A benchmark makes its application a `NamingApplication`; with
// ZELVO_BENCH_NAME_TURNS=MS set, every event delivered from the event loop itself (not from inside another event)
// that takes at least MS milliseconds is printed with its receiver and its CPU time, and with the longest event delivered inside it.

#include "bench/bench_figures.h"

#include <QApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>

#include <cstdio>

namespace zelvo::bench {

class NamingApplication final : public QApplication
{
public:
    NamingApplication(int &argc, char **argv)
        : QApplication(argc, argv), m_thresholdMs(intFromEnvironment("ZELVO_BENCH_NAME_TURNS", 0, 0))
    {
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_thresholdMs <= 0 || m_depth > 1)
            return QApplication::notify(receiver, event);
        const int type = int(event->type());
        const QString name = describe(receiver, type);
        ++m_depth;
        const auto start = Clock::now();
        const double startCpu = threadCpuMilliseconds();
        const bool result = QApplication::notify(receiver, event);
        const double ms = secondsSince(start) * 1000;
        const double cpuMs = threadCpuMilliseconds() - startCpu;
        --m_depth;
        if (m_depth == 1) {
            if (ms > m_innerMs) {
                m_innerMs = ms;
                m_inner = name;
            }
        } else {
            if (ms >= m_thresholdMs) {
                std::printf("    turn: %.1f ms (CPU %.1f ms) on %s", ms, cpuMs, qPrintable(name));
                if (!m_inner.isEmpty())
                    std::printf(" (longest inside: %.1f ms on %s)", m_innerMs, qPrintable(m_inner));
                std::printf("\n");
            }
            m_inner.clear();
            m_innerMs = 0;
        }
        return result;
    }

private:
    static QString describe(QObject *receiver, int type)
    {
        const char *typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        const QString object = receiver ? QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('(')
                + receiver->objectName() + QLatin1Char(')')
                                        : QStringLiteral("nothing");
        return QString::fromLatin1(typeName ? typeName : "?") + QStringLiteral(" to ") + object;
    }

    int m_thresholdMs;
    int m_depth = 0;
    double m_innerMs = 0;
    QString m_inner;
};

} // namespace zelvo::bench
