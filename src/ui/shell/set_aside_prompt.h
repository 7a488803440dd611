#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace vamlor::ui {

// The frame's part in records a full download set aside (a view of
// models::SetAsideBooks): it shows the notice of a download that set
// records aside, asks when a download waits for the user, and a click on
// the sync badge opens the list of set-aside records with their put-back
// buttons. Owned by the frame.
class SetAsidePrompt : public QObject
{
    Q_OBJECT

public:
    SetAsidePrompt(QWidget *frame, QLabel *badge);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> tell(QString message);
    QCoro::Task<> ask();
    QCoro::Task<> openList();

    QPointer<QWidget> frame_;
    bool asking_ = false;
};

} // namespace vamlor::ui
