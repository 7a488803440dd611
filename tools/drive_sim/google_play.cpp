/*
 * Answers each request as Google's sign-in and Drive would, keeping everything in memory. The
 * consent page puts a new token in tokens_ and in its allow link; the file calls must bring that
 * token back as a Bearer header before they can reach files_. A caller therefore opens the consent
 * page first, then looks up or creates its folder, then uploads. Folder creation and upload both
 * append to files_ and draw their ids from the same counter, and the lookup reads that list back.
 */
#include "google_play.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace vamlor::drivesim {

using namespace Qt::StringLiterals;

namespace {

DriveAnswer json(int status, const QJsonObject &body)
{
    return DriveAnswer{status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// The status goes out twice, as the HTTP status and as error.code in the body, so a caller can
// read either.
DriveAnswer error(int status, const QString &message)
{
    return json(status, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, status}, {u"message"_s, message}}}});
}

// Escapes the title but inserts the body as markup, so callers must escape any request text they
// put in it.
DriveAnswer page(int status, const QString &title, const QString &body)
{
    const QString html = u"<!doctype html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\"><title>"_s +
                         title.toHtmlEscaped() +
                         u"</title><style>body{font-family:sans-serif;max-width:32em;margin:4em auto;}"
                         "a{display:inline-block;margin:.5em;padding:.6em 1.4em;border-radius:6px;"
                         "background:#1a73e8;color:#fff;text-decoration:none}a.no{background:#777}</style>"
                         "</head><body>"_s +
                         body + u"</body></html>"_s;
    // The false is the hang field, spelled out only to reach the content type after it.
    return DriveAnswer{status, html.toUtf8(), false, "text/html; charset=utf-8"};
}

// The program's listener only: a token is never handed to another address.
bool loopbackRedirect(const QUrl &url)
{
    // An address without an explicit port is refused, since port() is then -1. QUrl gives an IPv6
    // host without its brackets, hence the bare ::1.
    const QString host = url.host();
    return url.isValid() && url.scheme() == u"http" && url.port() > 0 &&
           (host == u"localhost" || host == u"127.0.0.1" || host == u"::1");
}

// The value of name='...' in a Drive query ("\'" for a quote inside).
QString nameInQuery(const QString &q)
{
    // Skips the six characters of name=' and reads to the first unescaped quote, so name='Bob\'s'
    // gives Bob's. With no name or no closing quote the result is empty, which listFiles takes as
    // no name filter.
    const qsizetype start = q.indexOf(u"name='"_s);
    if (start < 0)
        return {};
    QString out;
    for (qsizetype i = start + 6; i < q.size(); ++i) {
        if (q.at(i) == u'\\' && i + 1 < q.size()) {
            out += q.at(++i);
            continue;
        }
        if (q.at(i) == u'\'')
            return out;
        out += q.at(i);
    }
    return {};
}

} // namespace

DriveAnswer GooglePlay::answer(const DriveRequest &r)
{
    if (r.method == "GET" && r.path == u"/o/oauth2/v2/auth")
        return consentPage(r);
    if (r.path == u"/drive/v3/files" || r.path == u"/upload/drive/v3/files") {
        if (!authorised(r))
            return error(401, u"Invalid Credentials"_s);
        if (r.method == "GET" && r.path == u"/drive/v3/files")
            return listFiles(r);
        if (r.method == "POST" && r.path == u"/drive/v3/files")
            return createFolder(r);
        // Only the upload path can get here with POST, as the other one has returned above. Other
        // methods fall through to the 404, but only after the token check.
        if (r.method == "POST")
            return upload(r);
    }
    return error(404, u"Not Found"_s);
}

DriveAnswer GooglePlay::consentPage(const DriveRequest &r)
{
    const auto item = [&r](const QString &key) { return r.query.queryItemValue(key, QUrl::FullyDecoded); };
    const QUrl redirect(item(u"redirect_uri"_s));
    // Every check comes before a token is made, so a refused request leaves tokens_ unchanged.
    if (item(u"client_id"_s).trimmed().isEmpty() || item(u"response_type"_s) != u"token" ||
        !item(u"scope"_s).contains(u"drive.file"_s) || item(u"state"_s).isEmpty() || !loopbackRedirect(redirect))
        return page(400, u"طلب غير صالح"_s, u"<h1>400: invalid_request</h1>"_s);

    // The state was decoded when read, so it is encoded again for the fragment: a&b goes back as
    // a%26b and does not split into two parameters.
    const QByteArray state = QUrl::toPercentEncoding(item(u"state"_s));
    QByteArray token = "demo-";
    for (int i = 0; i < 4; ++i)
        token += QByteArray::number(QRandomGenerator::global()->generate(), 16);
    // The token is stored when the page is shown, not when the user allows. The allow link leads
    // straight to the program's listener, so no further request would tell this class of the
    // choice.
    tokens_.insert(token);
    // Any fragment of the redirect address is dropped, because each link appends its own.
    const QString base = redirect.toString(QUrl::RemoveFragment);
    const QString allow =
        base + u"#access_token="_s + QString::fromLatin1(token) + u"&token_type=Bearer&expires_in=3599&state="_s +
        QString::fromLatin1(state);
    const QString deny = base + u"#error=access_denied&state="_s + QString::fromLatin1(state);
    return page(200, u"Google (تجريبي)"_s,
                u"<h1>Google Drive (بديل تجريبي)</h1><p>يطلب البرنامج "_s + item(u"client_id"_s).toHtmlEscaped() +
                    u" حفظ نسخه الاحتياطية في Drive.</p><a href=\""_s + allow.toHtmlEscaped() +
                    u"\">السماح</a><a class=\"no\" href=\""_s + deny.toHtmlEscaped() + u"\">رفض</a>"_s);
}

bool GooglePlay::authorised(const DriveRequest &r) const
{
    // A missing header gives an empty value, which fails the prefix test. The seven characters
    // skipped are "Bearer " with its space.
    const QByteArray header = r.headers.value("authorization");
    return header.startsWith("Bearer ") && tokens_.contains(header.mid(7).trimmed());
}

DriveAnswer GooglePlay::listFiles(const DriveRequest &r) const
{
    const QString q = r.query.queryItemValue(u"q"_s, QUrl::FullyDecoded);
    const QString name = nameInQuery(q);
    // Of the query, only the name and the mention of the folder type are used: a query naming that
    // type lists folders alone, any other lists files alone.
    const bool folders = q.contains(u"application/vnd.google-apps.folder"_s);
    QJsonArray found;
    for (const File &f : files_) {
        if (!name.isEmpty() && f.name != name)
            continue;
        if (folders != (f.mimeType == u"application/vnd.google-apps.folder"))
            continue;
        found.append(QJsonObject{{u"id"_s, f.id}, {u"name"_s, f.name}});
    }
    return json(200, QJsonObject{{u"files"_s, found}});
}

DriveAnswer GooglePlay::createFolder(const DriveRequest &r)
{
    // A body that is not a JSON object parses to an empty one, so it ends in the same 400 as a
    // missing name.
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    const QString name = body.value(u"name"_s).toString();
    if (name.isEmpty())
        return error(400, u"name required"_s);
    // The counter is shared with upload, so numbers do not repeat across kinds: folder-1 may be
    // followed by file-2.
    File f{u"folder-%1"_s.arg(++next_), name, body.value(u"mimeType"_s).toString(), {}, {}};
    files_.append(f);
    return json(200, QJsonObject{{u"id"_s, f.id}, {u"name"_s, f.name}});
}

DriveAnswer GooglePlay::upload(const DriveRequest &r)
{
    const QByteArray type = r.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (r.query.queryItemValue(u"uploadType"_s) != u"multipart" || !type.startsWith("multipart/related") || at < 0)
        return error(400, u"multipart upload expected"_s);
    // Takes everything after boundary= with the quotes removed, so the boundary must be the last
    // parameter of the header.
    const QByteArray boundary = QByteArray("--") + type.mid(at + 9).replace('"', "");
    // metadata part, then the file part, then the closing boundary
    const qsizetype metaHead = r.body.indexOf("\r\n\r\n");
    // The line break before a boundary belongs to the delimiter; including it here keeps it out of
    // the stored content.
    const QByteArray between = "\r\n" + boundary;
    const QByteArray closingLine = between + "--";
    const qsizetype second = r.body.indexOf(between, metaHead);
    // A missing second boundary must not be used as a start position, since a negative one counts
    // from the end of the body.
    const qsizetype fileHead = second < 0 ? -1 : r.body.indexOf("\r\n\r\n", second);
    // Searched from the end, so the same bytes inside the file do not cut it short.
    const qsizetype closing = r.body.lastIndexOf(closingLine);
    // fileHead is known to be non-negative by the last test, so a missing closing boundary (-1) is
    // caught there too.
    if (!r.body.startsWith(boundary) || metaHead < 0 || fileHead < 0 || closing < fileHead)
        return error(400, u"malformed multipart body"_s);
    const QJsonObject meta = QJsonDocument::fromJson(r.body.mid(metaHead + 4, second - metaHead - 4)).object();
    QString parent;
    if (const QJsonArray parents = meta.value(u"parents"_s).toArray(); !parents.isEmpty())
        parent = parents.first().toString();
    // The content starts after the four bytes of the blank line: with fileHead at 200 and closing
    // at 254 it is the 50 bytes from 204.
    File f{u"file-%1"_s.arg(++next_), meta.value(u"name"_s).toString(), meta.value(u"mimeType"_s).toString(), parent,
           r.body.mid(fileHead + 4, closing - fileHead - 4)};
    files_.append(f);
    // The callback is optional, and calling an empty std::function would throw. It runs after the
    // append, so files() already holds the upload.
    if (uploaded)
        uploaded(f);
    return json(200, QJsonObject{{u"id"_s, f.id}, {u"name"_s, f.name}});
}

} // namespace vamlor::drivesim
