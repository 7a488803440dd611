#pragma once

#include "core/js/value.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

// A medicine's leaflet text for one active substance, from the monograph
// pack or, when the pack has none, from the server; and what the screens that
// show one need: the tabs of its sections, a section's text, its direction
// and the line naming its source.
namespace vamlor::catalogue {

// The monograph of a substance: the pack's entry unchanged, else the server's
// substance information (see substanceMonograph). Starts a pack refresh in any
// case. Only the server request can fail (api::ApiException).
QCoro::Task<js::Record> loadSubstanceMonograph(QString code, QString name);

// The monograph in a substance answer: a copy of its "monograph" when that
// has a map of sections, else a generated one ("ai", "ar") with the sections
// built from the non-blank texts of its "info".
js::Record substanceMonograph(const js::Value &answer);

// (section key, tab title) of every section with text, in display order.
QList<QPair<QString, QString>> monographTabs(const js::Record &monograph);

// The text of a section; "" when absent.
QString monographSection(const js::Record &monograph, const QString &key);

// Whether the texts read left to right (English).
bool monographIsLtr(const js::Record &monograph);

// The line naming where the text comes from.
QString substanceSourceText(const js::Record &monograph);

} // namespace vamlor::catalogue
