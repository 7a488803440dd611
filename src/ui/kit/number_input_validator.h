#pragma once

#include <QValidator>

namespace vamlor::ui {

// Applies the numeric character filter to every edit of a line edit: typed,
// pasted, dropped or set. A QValidator that rewrites the text rather than
// rejecting it, so a paste keeps its allowed characters ("1,2a5" becomes
// "125") instead of being refused whole.
class NumberInputValidator : public QValidator
{
    Q_OBJECT

public:
    explicit NumberInputValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};

} // namespace vamlor::ui
