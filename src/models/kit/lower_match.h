#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vamlor::models {

// A search that keeps a text when the text, lower-cased, holds the query
// (lower-cased already). Over stored UTF-8 it tests the bytes first: a text
// that holds the query's bytes is kept, and one that lower-casing cannot
// change where the query could match is left without making a QString of
// it, as a walk over years of records needs.
class LowerMatch
{
public:
    explicit LowerMatch(QString lowerQuery);

    bool in(QByteArrayView utf8) const;
    bool in(const QString &text) const { return text.toLower().contains(query_); }

private:
    // Whether lower-casing leaves every character of the text where the query
    // could match as it is.
    bool unchangedByLowering(QByteArrayView utf8) const;

    QString query_;
    QByteArray queryUtf8_;
    bool bytesTell_ = false;   // the query's UTF-8 reads back as the query
    bool asciiLetters_ = false; // the query holds a..z
};

} // namespace vamlor::models
