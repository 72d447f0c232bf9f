// Listings fetched from an http address into the cache folder: kept with their validators and
// asked for again conditionally, redirects, content encodings, and the ways a download fails
// (status, short body, size, stall, deadline, refused connection, cancel) without touching the
// cached copy; the cache folder, which nothing planted in it can turn against its user; https
// never left for http; passwords never shown.

#include "portal/sourcedownload.h"
#include "support/faultserver.h"
#include "support/tlsserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <curl/curl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

using Outcome = SourceDownload::Outcome;

const QByteArray kBody = "<?xml version=\"1.0\"?>\n<tv></tv>\n";
// 4096 times 'a', gzip-compressed.
const QByteArray kGzip = QByteArray::fromHex(
    "1f8b08000000000002ffedc1010d000000c2a0acef5fc21e0e28000000e0dd0073dc999c00100000");
const QByteArray kNotModified = "HTTP/1.0 304 Not Modified\r\n\r\n";

// A status head with more header lines (each ending in CRLF).
QByteArray replyHead(int status, qint64 contentLength, const QByteArray& headers = {})
{
    return FaultServer::statusHead(status, contentLength).chopped(2) + headers + "\r\n";
}

QByteArray contents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString metaFile(const SourceDownload& source)
{
    return source.cachedFile().chopped(int(qstrlen("xmltv"))) + QStringLiteral("meta");
}

QString hashOf(const QString& url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The type and permission bits of a file itself, not of what a symlink names; 0 when missing.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class TestPortalDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
    void cleanupTestCase() { curl_global_cleanup(); }

    void cachedCopyLifecycle();
    void bodies_data();
    void bodies();
    void failures_data();
    void failures();
    void unwritableCacheFolder();
    void plantedSymlinks_data();
    void plantedSymlinks();
    void staleParts();
    void cancel_data();
    void cancel();
    void redirectsFromHttps_data();
    void redirectsFromHttps();
    void shownUrl_data();
    void shownUrl();
};

// Kept, asked for again after a restart, refused, replaced: the cached copy and its validators
// change only when a new body is kept.
void TestPortalDownload::cachedCopyLifecycle()
{
    QTemporaryDir scratch;
    const QString cache = scratch.filePath(QStringLiteral("cache/listings"));
    FaultServer server;
    const QString url = QString::fromLatin1(server.url("/tv.xml?country=pl"));
    const QByteArray etag = "W/\"listings 7\"";
    const QByteArray lastModified = "Tue, 08 Dec 2026 05:00:00 GMT";
    server.setReply({replyHead(200, kBody.size(),
                               "ETag: " + etag + "\r\nLast-Modified: " + lastModified + "\r\n"),
                     kBody});

    const QString hash = hashOf(url);
    const QByteArray meta =
        "url " + url.toUtf8() + "\netag " + etag + "\nlast-modified " + lastModified + '\n';
    {
        SourceDownload source(url, cache);
        QCOMPARE(source.cachedFile(), QDir(cache).filePath(hash + QStringLiteral(".xmltv")));
        QVERIFY(!source.hasCachedCopy());
        QCOMPARE(source.fetch(), Outcome::Downloaded);
        QCOMPARE(contents(source.pendingFile()), kBody);
        QVERIFY(!source.hasCachedCopy());
        QString error;
        QVERIFY2(source.keep(&error), qPrintable(error));
        QVERIFY(source.pendingFile().isEmpty());
        QCOMPARE(contents(source.cachedFile()), kBody);
        QCOMPARE(contents(metaFile(source)), meta);
        // The user's own: nobody else reads the listings or the validators.
        QCOMPARE(modeOf(cache), mode_t(S_IFDIR | 0700));
        QCOMPARE(modeOf(source.cachedFile()), mode_t(S_IFREG | 0600));
        QCOMPARE(modeOf(metaFile(source)), mode_t(S_IFREG | 0600));
    }
    const QByteArray first = server.requests().at(0);
    QVERIFY(headerValue(first, "If-None-Match").isNull());
    QVERIFY(headerValue(first, "If-Modified-Since").isNull());
    QVERIFY(headerValue(first, "User-Agent").startsWith("ekranik-portal/"));

    // As after a restart: a new object finds the cached copy and its validators.
    SourceDownload source(url, cache);
    QVERIFY(source.hasCachedCopy());
    server.setReply({kNotModified});
    QCOMPARE(source.fetch(), Outcome::NotModified);
    QCOMPARE(headerValue(server.requests().at(1), "If-None-Match"), etag);
    QCOMPARE(headerValue(server.requests().at(1), "If-Modified-Since"), lastModified);
    QVERIFY(source.pendingFile().isEmpty());

    server.setReply({FaultServer::statusHead(404, 9), "not here\n"});
    QCOMPARE(source.fetch(), Outcome::Failed);
    QCOMPARE(source.reason(), QStringLiteral("HTTP status 404"));
    QCOMPARE(contents(source.cachedFile()), kBody);
    QCOMPARE(contents(metaFile(source)), meta);

    // A new body without validators: the old ones must not vouch for it.
    server.setReply({FaultServer::okHead(4), "new\n"});
    QCOMPARE(source.fetch(), Outcome::Downloaded);
    QVERIFY(source.keep(nullptr));
    QCOMPARE(contents(source.cachedFile()), QByteArray("new\n"));
    QCOMPARE(contents(metaFile(source)), "url " + url.toUtf8() + '\n');
    server.setReply({FaultServer::okHead(4), "new\n"});
    QCOMPARE(source.fetch(), Outcome::Downloaded);
    QVERIFY(headerValue(server.requests().at(4), "If-None-Match").isNull());
    source.discard();
    QCOMPARE(QDir(cache).entryList(QDir::Files),
             QStringList({hash + QStringLiteral(".meta"), hash + QStringLiteral(".xmltv")}));
}

void TestPortalDownload::bodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("etag");

    QTest::newRow("content-encoding gzip is decoded")
        << replyHead(200, kGzip.size(), "Content-Encoding: gzip\r\n") << kGzip
        << QByteArray(4096, 'a') << QByteArray();
    QTest::newRow("a .gz file stays gzip")
        << replyHead(200, kGzip.size(), "Content-Type: application/gzip\r\n") << kGzip << kGzip
        << QByteArray();
    QTest::newRow("no length, read to the end")
        << FaultServer::headWithoutLength(200) << kBody << kBody << QByteArray();
    QTest::newRow("redirect") << replyHead(302, 0, "Location: {target}\r\nETag: \"redirect\"\r\n")
                              << QByteArray() << kBody << QByteArray("\"target\"");
}

// What arrives is the body as the reader gets it, and the validators kept are the final
// response's.
void TestPortalDownload::bodies()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, etag);

    QTemporaryDir cache;
    FaultServer server;
    FaultServer target;
    target.setReply({replyHead(200, kBody.size(), "ETag: \"target\"\r\n"), kBody});
    server.setReply({head.replace("{target}", target.url("/moved.xml")), body});

    SourceDownload source(QString::fromLatin1(server.url("/tv.xml")), cache.path());
    QCOMPARE(source.fetch(), Outcome::Downloaded);
    QCOMPARE(contents(source.pendingFile()), expected);
    QVERIFY(source.keep(nullptr));
    QCOMPARE(contents(source.cachedFile()), expected);
    const bool hasEtag = contents(metaFile(source)).contains("\netag " + etag + '\n');
    QCOMPARE(hasEtag, !etag.isEmpty());
}

void TestPortalDownload::failures_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("stallTime");
    QTest::addColumn<QString>("reason"); // a pattern

    const qint64 big = 512LL << 20;
    const QByteArray part(10, 'x');
    QTest::newRow("404") << FaultServer::statusHead(404, 9) << QByteArray("not here\n") << false
                         << big << 60 << 60 << QStringLiteral("^HTTP status 404$");
    QTest::newRow("500 without a body") << FaultServer::statusHead(500, 0) << QByteArray() << false
                                        << big << 60 << 60 << QStringLiteral("^HTTP status 500$");
    QTest::newRow("304 without a cached copy") << kNotModified << QByteArray() << false << big << 60
                                               << 60 << QStringLiteral("^HTTP status 304$");
    QTest::newRow("body shorter than its length")
        << FaultServer::okHead(100) << part << false << big << 60 << 60
        << QStringLiteral("bytes remaining");
    QTest::newRow("length over the limit") << FaultServer::okHead(2000) << part << false << 1024LL
                                           << 60 << 60 << QStringLiteral("^larger than 1 KiB$");
    QTest::newRow("no length, over the limit")
        << FaultServer::headWithoutLength(200) << QByteArray(2000, 'x') << false << 1000LL << 60
        << 60 << QStringLiteral("^larger than 1000 bytes$");
    QTest::newRow("decoded size over the limit")
        << replyHead(200, kGzip.size(), "Content-Encoding: gzip\r\n") << kGzip << false << 1024LL
        << 60 << 60 << QStringLiteral("^larger than 1 KiB$");
    QTest::newRow("deadline") << FaultServer::okHead(100) << part << true << big << 1 << 60
                              << QStringLiteral("^timed out after 1 s$");
    QTest::newRow("stall") << FaultServer::okHead(100) << part << true << big << 60 << 1
                           << QStringLiteral("^stalled: under 1 KiB/s for 1 s$");
    QTest::newRow("silent after the request")
        << QByteArray() << QByteArray() << true << big << 60 << 1
        << QStringLiteral("^stalled: under 1 KiB/s for 1 s$");
    QTest::newRow("redirect loop")
        << replyHead(302, 0, "Location: /again\r\n") << QByteArray() << false << big << 60 << 60
        << QStringLiteral("^Maximum \\(3\\) redirects");
    QTest::newRow("redirect to ftp")
        << replyHead(302, 0, "Location: ftp://127.0.0.1/tv.xml\r\n") << QByteArray() << false << big
        << 60 << 60 << QStringLiteral("ftp");
    QTest::newRow("connection refused") << QByteArray("refused") << QByteArray() << false << big
                                        << 60 << 60 << QStringLiteral("^could not connect: ");
}

// A failed download leaves nothing pending, nothing in the cache folder and no cached copy.
void TestPortalDownload::failures()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, stall);
    QFETCH(qint64, maxBytes);
    QFETCH(int, deadline);
    QFETCH(int, stallTime);
    QFETCH(QString, reason);

    QTemporaryDir cache;
    FaultServer server;
    server.setReply({head, body, 0, 0, -1, stall});
    const QByteArray url =
        head == "refused" ? "http://127.0.0.1:" + QByteArray::number(FaultServer::refusedPort())
                          : server.url("/tv.xml");
    SourceDownload::Limits limits;
    limits.maxBytes = maxBytes;
    limits.deadline = std::chrono::seconds(deadline);
    limits.stallTime = std::chrono::seconds(stallTime);
    limits.maxRedirects = 3;

    SourceDownload source(QString::fromLatin1(url), cache.path(), limits);
    QCOMPARE(source.fetch(), Outcome::Failed);
    QVERIFY2(source.reason().contains(QRegularExpression(reason)), qPrintable(source.reason()));
    QVERIFY(source.pendingFile().isEmpty());
    QVERIFY(!source.hasCachedCopy());
    QCOMPARE(QDir(cache.path()).entryList(QDir::Files), QStringList());
    QString error;
    QVERIFY(!source.keep(&error));
}

// A cache folder under a regular file: the body still arrives, only keeping it fails.
void TestPortalDownload::unwritableCacheFolder()
{
    QTemporaryDir scratch;
    QFile blocker(scratch.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FaultServer server;
    server.setReply({FaultServer::okHead(kBody.size()), kBody});

    SourceDownload source(QString::fromLatin1(server.url("/tv.xml")),
                          scratch.filePath(QStringLiteral("file/cache")));
    QCOMPARE(source.fetch(), Outcome::Downloaded);
    const QString pending = source.pendingFile();
    QVERIFY2(pending.startsWith(QDir::tempPath() + QLatin1Char('/')), qPrintable(pending));
    QString error;
    QVERIFY(!source.keep(&error));
    QVERIFY(error.contains(QStringLiteral("file/cache")));
    QCOMPARE(source.pendingFile(), pending);
    QCOMPARE(contents(pending), kBody);
    QVERIFY(!source.hasCachedCopy());
    source.discard();
    QVERIFY(!QFile::exists(pending));
}

void TestPortalDownload::plantedSymlinks_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("at the .part name") << QStringLiteral(".part");
    QTest::newRow("at the cached copy") << QStringLiteral(".xmltv");
    QTest::newRow("at the .meta") << QStringLiteral(".meta");
}

// A symlink in the cache folder at a name the portal uses never leads its writing to the file it
// points at: the download is kept, in files of the portal's own, 0600.
void TestPortalDownload::plantedSymlinks()
{
    QFETCH(QString, suffix);
    QTemporaryDir scratch;
    const QString cache = scratch.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(cache));
    const QString victim = scratch.filePath(QStringLiteral("victim"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's own\n");
    file.close();
    FaultServer server;
    server.setReply({replyHead(200, kBody.size(), "ETag: \"1\"\r\n"), kBody});
    const QString url = QString::fromLatin1(server.url("/tv.xml"));
    QVERIFY(QFile::link(victim, QDir(cache).filePath(hashOf(url) + suffix)));

    SourceDownload source(url, cache);
    QCOMPARE(source.fetch(), Outcome::Downloaded);
    QString error;
    QVERIFY2(source.keep(&error), qPrintable(error));
    QCOMPARE(contents(victim), QByteArray("the user's own\n"));
    QCOMPARE(contents(source.cachedFile()), kBody);
    const QStringList names = QDir(cache).entryList(QDir::Files | QDir::System);
    QCOMPARE(names, QStringList({hashOf(url) + ".meta", hashOf(url) + ".xmltv"}));
    for (const QString& name : names)
        QCOMPARE(modeOf(QDir(cache).filePath(name)), mode_t(S_IFREG | 0600));
}

// A .part a killed run left is removed when the folder is opened; one that another portal on the
// same folder is still writing (it holds its lock) is left alone.
void TestPortalDownload::staleParts()
{
    QTemporaryDir cache;
    QFile stale(cache.filePath(QStringLiteral("0123.xmltv-0badf00d.part")));
    QFile held(cache.filePath(QStringLiteral("4567.xmltv-c0ffee00.part")));
    QVERIFY(stale.open(QIODevice::WriteOnly) && held.open(QIODevice::WriteOnly));
    stale.close();
    QCOMPARE(::flock(held.handle(), LOCK_EX), 0);

    const SourceDownload source(QStringLiteral("http://127.0.0.1:1/tv.xml"), cache.path());
    QVERIFY(!stale.exists());
    QVERIFY(held.exists());
}

void TestPortalDownload::cancel_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("silent after the request") << QByteArray() << QByteArray();
    QTest::newRow("stalled in the body") << FaultServer::okHead(1000) << QByteArray(10, 'x');
}

// A cancel from another thread ends a fetch that waits on a silent server at once, long before
// the 60 s after which it would count as stalled.
void TestPortalDownload::cancel()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QTemporaryDir cache;
    FaultServer server;
    server.setReply({head, body, 0, 0, -1, true});
    std::atomic<bool> cancelled{false};
    SourceDownload source(QString::fromLatin1(server.url("/tv.xml")), cache.path());
    auto fetched = std::async(std::launch::async, [&] { return source.fetch(&cancelled); });
    QVERIFY(server.waitForRequests(1, 30000));
    cancelled = true;
    QCOMPARE(fetched.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    QCOMPARE(fetched.get(), Outcome::Failed);
    QCOMPARE(source.reason(), QStringLiteral("cancelled"));
    QVERIFY(source.pendingFile().isEmpty());
}

void TestPortalDownload::redirectsFromHttps_data()
{
    QTest::addColumn<bool>("toHttps");
    QTest::addColumn<QString>("reason"); // empty: followed
    QTest::newRow("to http: refused") << false << "refused a redirect from https to http";
    QTest::newRow("to https: followed") << true << QString();
}

// What was asked for over https is never fetched over plain http, where anyone on the way could
// change it.
void TestPortalDownload::redirectsFromHttps()
{
    QFETCH(bool, toHttps);
    QFETCH(QString, reason);
    QTemporaryDir cache;
    FaultServer plain;
    plain.setReply({FaultServer::okHead(kBody.size()), kBody});
    TlsServer secure;
    QVERIFY(secure.port() != 0);
    const QByteArray target = toHttps ? secure.url("/moved.xml") : plain.url("/moved.xml");
    secure.setReply("/tv.xml", replyHead(302, 0, "Location: " + target + "\r\n"));
    secure.setReply("/moved.xml", FaultServer::okHead(kBody.size()) + kBody);
    SourceDownload::Limits limits;
    limits.caFile = TlsServer::certificateFile();

    SourceDownload source(QString::fromLatin1(secure.url("/tv.xml")), cache.path(), limits);
    const Outcome outcome = source.fetch();
    if (reason.isEmpty()) {
        QVERIFY2(outcome == Outcome::Downloaded, qPrintable(source.reason()));
        QCOMPARE(contents(source.pendingFile()), kBody);
    } else {
        QCOMPARE(outcome, Outcome::Failed);
        QCOMPARE(source.reason(), reason);
        QCOMPARE(plain.requestCount(), 0);
    }
}

void TestPortalDownload::shownUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password") << "https://user:secret@example.com/tv.xml"
                              << "https://user:***@example.com/tv.xml";
    QTest::newRow("written as it was") << "HTTP://Jan:p%40ss@Example.COM:8080/a%20b?x=1#top"
                                       << "HTTP://Jan:***@Example.COM:8080/a%20b?x=1#top";
    QTest::newRow("IPv6 host") << "http://u:p@[::1]:8080/tv"
                               << "http://u:***@[::1]:8080/tv";
    QTest::newRow("@ after the host") << "http://u:p@host?to=a@b:c"
                                      << "http://u:***@host?to=a@b:c";
    QTest::newRow("user alone") << "http://user@host/tv"
                                << "http://user@host/tv";
    QTest::newRow("no user, @ in the path") << "http://host:80/a:b@c"
                                            << "http://host:80/a:b@c";
}

// No password reaches a message or a file; the rest of the address stays as the user wrote it.
void TestPortalDownload::shownUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(SourceDownload::shownUrl(url), shown);
}

QTEST_GUILESS_MAIN(TestPortalDownload)

#include "tst_portal_download.moc"
