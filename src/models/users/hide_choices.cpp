/*
 * Builds the offer of things to hide once, from the page catalogue and then the section table, and
 * turns ticked values back into ordered lists by walking that same offer. Entries are merged by
 * group label, so a page and a section under an equal label end up in one group.
 */
#include "models/users/hide_choices.h"

#include "models/access/staff_access_snapshot.h"
#include "models/shell/shell_config.h"

namespace vamlor::models {

namespace {

void addTo(QList<HideGroup> &groups, const QString &group, const HideChoice &choice)
{
    for (HideGroup &g : groups) {
        if (g.label == group) {
            g.choices.append(choice);
            return;
        }
    }
    groups.append({group, {choice}});
}

} // namespace

const QList<HideGroup> &HideChoices::groups()
{
    static const QList<HideGroup> built = [] {
        QList<HideGroup> out;
        for (const SearchEntry &page : ShellConfig::pageCatalog())
            addTo(out, page.section, {false, page.label, page.route});
        for (const SectionEntry &section : StaffAccessSnapshot::sectionTable())
            addTo(out, section.group, {true, section.description, section.key});
        return out;
    }();
    return built;
}

HiddenLists HideChoices::listsOf(const QSet<QString> &pages, const QSet<QString> &sections)
{
    HiddenLists lists;
    for (const HideGroup &group : groups()) {
        for (const HideChoice &choice : group.choices) {
            // The kind is tested together with the value, so a route and a section key with the
            // same text are never taken for each other.
            if (choice.section && sections.contains(choice.value))
                lists.sections.append(choice.value);
            else if (!choice.section && pages.contains(choice.value))
                lists.pages.append(choice.value);
        }
    }
    return lists;
}

} // namespace vamlor::models
