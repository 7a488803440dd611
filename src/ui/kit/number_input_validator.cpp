/*
 * Passes the text and caret position through NumberInputFilter and accepts the result, so an edit
 * is rewritten and not refused.
 */
#include "ui/kit/number_input_validator.h"

#include "models/kit/number_input_filter.h"

namespace vamlor::ui {

NumberInputValidator::NumberInputValidator(QObject *parent) : QValidator(parent) {}

QValidator::State NumberInputValidator::validate(QString &input, int &pos) const
{
    input = models::NumberInputFilter::filter(input, &pos);
    return Acceptable;
}

} // namespace vamlor::ui
