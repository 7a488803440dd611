#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// CSV files as the pharmacy's exports write them: comma separated, lines
// joined by line feeds, UTF-8 with a byte-order mark so spreadsheet programs
// read the Arabic right.
//
// Exported files are opened in spreadsheet programs, which run a cell that
// starts with "=", "+", "-", "@", a tab or a carriage return as a formula. Item
// names and notes come from users and servers, so such text fields are
// written with a leading apostrophe, which the spreadsheet shows as text.
namespace vamlor::format::csv {

// A text field: always in double quotes, inner quotes doubled (RFC 4180),
// formula-looking text defused.
QString textField(QStringView value);

// A field the program wrote itself from figures (an amount with its currency,
// a signed quantity): in double quotes, inner quotes doubled, and kept as
// written: "-150.00 ل.س" must stay a figure, not become text.
QString figureField(QStringView value);

// A number field: written bare when the text is a finite decimal number
// ("1500", "12.5", "-3", "1e3"), else quoted as text, so a stored value that
// is no number can never reach the spreadsheet as a formula.
QString numberField(QStringView value);

// The fields of one line, already written by textField/numberField.
inline QString line(const QStringList &fields) { return fields.join(u','); }

// The bytes of the file: byte-order mark, then the UTF-8 of text.
QByteArray fileBytes(const QString &text);

} // namespace vamlor::format::csv
