#pragma once

#include <QString>

#include <ostream>

// Failures name texts as text (GoogleTest would print a QString's bytes).
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
