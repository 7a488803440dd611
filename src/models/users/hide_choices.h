#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// What the owner can hide from a staff member, as the edit dialog offers it:
// the frame's pages (by route) and its hideable page sections (by key),
// gathered into groups in the order their labels first occur: the pages
// under their section's label, then the sections appended to an existing
// group or opening a new one after all others.
struct HideChoice
{
    bool section = false; // false: a page route; true: a section key
    QString label;
    QString value;

    friend bool operator==(const HideChoice &, const HideChoice &) = default;
};

struct HideGroup
{
    QString label;
    QList<HideChoice> choices;
};

// What is hidden from one member: the stored lists, in offer order.
struct HiddenLists
{
    QStringList pages;
    QStringList sections;

    friend bool operator==(const HiddenLists &, const HiddenLists &) = default;
};

class HideChoices
{
public:
    HideChoices() = delete;

    // From the frame's page catalogue and its section table.
    static const QList<HideGroup> &groups();
    // The lists to store for the ticked values: group order, then choice
    // order; a ticked value no choice offers any more is dropped.
    static HiddenLists listsOf(const QSet<QString> &pages, const QSet<QString> &sections);
};

} // namespace vamlor::models
