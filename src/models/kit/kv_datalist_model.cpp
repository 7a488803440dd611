#include "models/kit/kv_datalist_model.h"

namespace vamlor::models {

QStringList KvDatalistModel::matches(const QString &text) const
{
    const QString q = text.trimmed().toLower();
    QStringList out;
    for (const QString &option : options_) {
        if (option == text)
            continue;
        if (option.toLower().contains(q))
            out.append(option);
    }
    return out;
}

bool KvDatalistModel::commit(const QString &text)
{
    if (text == committed_)
        return false;
    committed_ = text;
    return true;
}

} // namespace vamlor::models
