#pragma once

#include <QString>

#include <ostream>

/** Lets a failed check show a QString as text rather than as bytes. */
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
