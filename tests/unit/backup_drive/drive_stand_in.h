#pragma once

// Google's part on loopback (the shared stand-in, scripted by each test)
// and the browser: a URL opener that reads the authorization page's query and
// comes back to the program's listener the way a browser does: "/" first,
// then the fragment as "/cb?...".

#include "google_stand_in.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace vamlor::test::backup {

using drivesim::DriveAnswer;
using drivesim::DriveRequest;
using drivesim::DriveStandIn;

// The browser: what the authorization page does after the user agreed, as
// the test scripts it: the fragment the redirect carries ("" for no
// callback at all).
class FakeBrowser
{
public:
    QList<QUrl> opened;
    // Gets the fragment from the opened authorization URL's query.
    std::function<QString(const QUrlQuery &)> fragment;
    QByteArray rootPage;   // what "/" served
    QByteArray callbackPage; // what "/cb" served

    bool open(const QUrl &url)
    {
        opened.append(url);
        const QString f = fragment ? fragment(QUrlQuery(url)) : QString();
        if (!f.isEmpty())
            comeBack(f);
        return true;
    }

private:
    // "/" first (the page whose script forwards the fragment), then "/cb".
    void comeBack(const QString &fragment)
    {
        QNetworkReply *root = network_.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:47816/"))));
        QObject::connect(root, &QNetworkReply::finished, root, [this, root, fragment] {
            rootPage = root->readAll();
            root->deleteLater();
            QNetworkReply *cb =
                network_.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:47816/cb?") + fragment)));
            QObject::connect(cb, &QNetworkReply::finished, cb, [this, cb] {
                callbackPage = cb->readAll();
                cb->deleteLater();
            });
        });
    }

    QNetworkAccessManager network_;
};

} // namespace vamlor::test::backup
