#pragma once

#include <QString>
#include <QStringList>

// The seven report tabs in their order: the key an alert leads to, the
// label on the tab strip and the title of the print and the CSV file.
namespace vamlor::models::reports {

enum class TabIndex { overview, sales, stock, customers, suppliers, expenses, financial };
constexpr int kTabCount = 7;

struct TabInfo
{
    QString key;
    QString label;
    QString printTitle;
};

const QList<TabInfo> &reportTabs();
QStringList tabLabels();
// The position of a tab key, -1 for "" and unknown keys.
int tabIndexOf(const QString &key);

} // namespace vamlor::models::reports
