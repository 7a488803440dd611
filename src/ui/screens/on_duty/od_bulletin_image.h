#pragma once

#include <QLabel>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace vamlor::ui {

// One page of the official bulletin, loaded from its address and scaled to
// the width given. Only http and https addresses are fetched: an address of
// another kind (a local file, a program's scheme) shows a line instead.
class OdBulletinImage : public QLabel
{
    Q_OBJECT

public:
    OdBulletinImage(const QString &url, int width, QWidget *parent = nullptr);
    ~OdBulletinImage() override;

    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }

    // The manager the pictures load through (tests give their own); null
    // restores the built-in one. Not owned.
    static void setNetworkAccessManager(QNetworkAccessManager *manager);

signals:
    void finished(bool loaded);

private:
    void fail();

    int width_;
    bool loaded_ = false;
    bool failed_ = false;
    QPointer<QNetworkReply> reply_;
};

} // namespace vamlor::ui
