#pragma once

// Readable failure messages for Qt types in every test (force-included).
#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QCborValue &v, std::ostream *os) { *os << v.toDiagnosticNotation().toStdString(); }
