#pragma once

// Shows a QString in a failure message as its text in quotes rather than as the bytes of the object.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
