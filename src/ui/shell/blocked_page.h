#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vamlor::ui {

// What stands in place of a page hidden from the person at the controls.
class BlockedPage : public QWidget
{
    Q_OBJECT

public:
    explicit BlockedPage(QWidget *parent = nullptr);
    void setName(const std::optional<QString> &name);
    QString message() const;

private:
    QLabel *line_ = nullptr;
};

} // namespace vamlor::ui
