#pragma once

#include <QString>

namespace vamlor::ui {

// A button reads "&" as the mark of a keyboard shortcut; texts from the
// catalogue are shown as they are.
inline QString buttonLiteral(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace vamlor::ui
