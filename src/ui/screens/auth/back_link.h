#pragma once

#include <QPushButton>

#include <functional>

namespace vamlor::ui {

// The centred "⟵ رجوع" text button of the sign-in pages.
class BackLink : public QPushButton
{
    Q_OBJECT

public:
    explicit BackLink(std::function<void()> onPressed, QWidget *parent = nullptr);

    static QString label() { return QStringLiteral("⟵ رجوع"); }
};

} // namespace vamlor::ui
