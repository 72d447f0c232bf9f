// The pure parts of the channel picker: the portal's /channels.json read into channels, the
// search that finds Polish names typed without their diacritics, the times a row shows, and
// what picking makes of the station list.

#include "stations/channeltimes.h"
#include "stations/pickedchannels.h"
#include "stations/portalchannels.h"
#include "text/searchfold.h"
#include "text/win1250.h"

#include <QTest>

using Lines = QList<QByteArray>;
using Marks = QList<bool>;

namespace {

// JSON written with single quotes, which read more easily in C++ strings.
QByteArray J(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

QByteArray win1250(const QString& text)
{
    return *unicodeToWin1250(text);
}

// One /channels.json channel with the given station line and extra fields.
QByteArray channelJson(const QByteArray& station, const QByteArray& more = {})
{
    return J("{'id': 'X.pl', 'names': ['X'], 'station': '") + station +
           J("', 'now': null, 'until': null") + more + "}";
}

QByteArray answerJson(const QByteArray& channels, const QByteArray& problems = "[]")
{
    return J("{'state': 'ready', 'problems': ") + problems + J(", 'channels': [") + channels + "]}";
}

} // namespace

class TestChannelPicking : public QObject {
    Q_OBJECT

private slots:
    void searchIgnoresCaseAndPolishDiacritics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain letters find Polish ones") << "TVP Łódź"
                                                        << "lodz" << true;
        QTest::newRow("every Polish letter, lower case") << "ąćęłńóśźż"
                                                         << "acelnoszz" << true;
        QTest::newRow("every Polish letter, upper case") << "ĄĆĘŁŃÓŚŹŻ"
                                                         << "acelnoszz" << true;
        QTest::newRow("Polish letters find each other") << "Żółć"
                                                        << "ZÓŁĆ" << true;
        QTest::newRow("case of other letters") << "Discovery"
                                               << "DISCO" << true;
        QTest::newRow("empty query") << "TVN"
                                     << "" << true;
        QTest::newRow("other diacritics stay") << "Café"
                                               << "cafe" << false;
        QTest::newRow("Czech ž is not ż") << "Plzeň"
                                          << "plzen" << false;
        QTest::newRow("not there") << "Polsat"
                                   << "tvn" << false;
    }

    void searchIgnoresCaseAndPolishDiacritics()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(searchFinds(text, query), found);
    }

    void readsTheChannelsAnswer()
    {
        const QByteArray json =
            J("{\n"
              "          'state': 'ready',\n"
              "          'problems': [ { 'source': 'https://user:***@host/tv.xml.gz', 'line': 12,\n"
              "                          'reason': 'Plik nie jest poprawnym XML-em.' },\n"
              "                        { 'source': '/home/u/b.xml', 'reason': 'Nie ma takiego "
              "pliku.' } ],\n"
              "          'channels': [\n"
              "            { 'id': 'TVP1.pl', 'names': ['TVP 1', 'TVP1 HD'],\n"
              "              'station': "
              "'tvp.1.tv|http://127.0.0.1:8080/program.html?T%5Bchannel%5D=TVP1.pl',\n"
              "              'now': { 'start': '2026-12-09T20:00:00+01:00', 'title': 'Wiadomości' "
              "},\n"
              "              'until': '2026-12-11T23:00:00+01:00' },\n"
              "            { 'id': 'Lodz.pl', 'names': ['TVP3 Łódź'], 'station': "
              "'tvp.łódź.tv|http://h/ł',\n"
              "              'now': null, 'until': null },\n"
              "            { 'id': 'Ru', 'names': ['Россия'], 'station': 'россия.tv|http://h/r',\n"
              "              'now': null, 'until': null } ] }");
        QString error;
        int leftOut = -1;
        const std::optional<PortalChannels> answer = parsePortalChannels(json, &error, &leftOut);
        QVERIFY2(answer, qPrintable(error));
        QCOMPARE(answer->state, PortalChannels::State::Ready);
        QCOMPARE(answer->problems.size(), 2);
        QCOMPARE(answer->problems[0].source, QStringLiteral("https://user:***@host/tv.xml.gz"));
        QCOMPARE(answer->problems[0].line, 12);
        QCOMPARE(answer->problems[0].reason, QStringLiteral("Plik nie jest poprawnym XML-em."));
        QCOMPARE(answer->problems[1].line, 0);

        // A station named in Cyrillic has no Windows-1250 entry: left out, and counted.
        QCOMPARE(leftOut, 1);
        QCOMPARE(answer->channels.size(), 2);
        const PortalChannel& tvp = answer->channels[0];
        QCOMPARE(tvp.id, QStringLiteral("TVP1.pl"));
        QCOMPARE(tvp.names, (QStringList{"TVP 1", "TVP1 HD"}));
        QCOMPARE(tvp.station,
                 QByteArray("tvp.1.tv|http://127.0.0.1:8080/program.html?T%5Bchannel%5D=TVP1.pl"));
        QCOMPARE(tvp.nowStart, QDateTime::fromString("2026-12-09T19:00:00Z", Qt::ISODate));
        QCOMPARE(tvp.nowTitle, QStringLiteral("Wiadomości"));
        QCOMPARE(tvp.until, QDateTime::fromString("2026-12-11T22:00:00Z", Qt::ISODate));
        const PortalChannel& lodz = answer->channels[1];
        QCOMPARE(lodz.station, win1250(QStringLiteral("tvp.łódź.tv|http://h/ł")));
        QVERIFY(!lodz.nowStart.isValid());
        QVERIFY(!lodz.until.isValid());

        const auto reading = parsePortalChannels(
            J("{'state':'reading','problems':[],\n"
              "                                                     'channels':[]}"));
        QVERIFY(reading && reading->state == PortalChannels::State::Reading);
        const auto failed = parsePortalChannels(
            J("{'state':'failed','problems':[],\n"
              "                                                    'channels':[]}"));
        QVERIFY(failed && failed->state == PortalChannels::State::Failed);
    }

    void refusesWhatIsNotTheFormat_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("cut short") << QByteArray(J("{'state': 'rea"))
                                   << "Odpowiedź portalu nie jest poprawnym dokumentem JSON";
        QTest::newRow("an array") << QByteArray("[]") << "nie jest obiektem JSON";
        QTest::newRow("unknown state")
            << QByteArray(J("{'state': 'done', 'problems': [], 'channels': []}")) << "„state”";
        QTest::newRow("no problems")
            << QByteArray(J("{'state': 'ready', 'channels': []}")) << "„problems”";
        QTest::newRow("channels an object")
            << QByteArray(J("{'state': 'ready', 'problems': [], 'channels': {}}")) << "„channels”";
        QTest::newRow("problem without reason")
            << answerJson("", J("[{'source': 'a'}]")) << "„problems[0].reason”";
        QTest::newRow("line 0") << answerJson("", J("[{'source': 'a', 'reason': 'r', 'line': 0}]"))
                                << "„problems[0].line”";
        QTest::newRow("line 1.5") << answerJson("",
                                                J("[{'source': 'a', 'reason': 'r', 'line': 1.5}]"))
                                  << "„problems[0].line”";
        QTest::newRow("channel a string") << answerJson(J("'tvp'")) << "„channels[0]”";
        QTest::newRow("no names") << answerJson(J("{'id': 'X', 'names': [], 'station': 'a|b'}"))
                                  << "„channels[0].names”";
        QTest::newRow("a name not a string")
            << answerJson(J("{'id': 'X', 'names': [1], 'station': 'a|b'}"))
            << "„channels[0].names”";
        QTest::newRow("station without a bar") << answerJson(channelJson("tvp")) << "station”";
        QTest::newRow("station name a path")
            << answerJson(channelJson("a|u") + "," + channelJson("../a|u"))
            << "„channels[1].station”";
        QTest::newRow("station without URL") << answerJson(channelJson("a.tv|")) << "station”";
        QTest::newRow("now without title")
            << answerJson(channelJson("a|u").replace(J("'now': null"),
                                                     J("'now': {'start': '2026-12-09T20:00:00Z'}")))
            << "„channels[0].now.title”";
        QTest::newRow("now a string")
            << answerJson(channelJson("a|u").replace(J("'now': null"), J("'now': '20:00'")))
            << "„channels[0].now”";
        QTest::newRow("until not a time")
            << answerJson(channelJson("a|u").replace(J("'until': null"), J("'until': 'jutro'")))
            << "„channels[0].until”";
        QByteArray tooMany = answerJson("{}" + QByteArray(",{}").repeated(kMaxPortalChannels));
        QTest::newRow("past the channel limit") << tooMany << "kMaxPortalChannels = 20000";
    }

    void refusesWhatIsNotTheFormat()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QString said;
        QVERIFY(!parsePortalChannels(json, &said));
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    void rowTimes_data()
    {
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("reach");
        // Now is Wednesday, 9 December 2026, 21:30 at +01:00.
        QTest::newRow("today") << "2026-12-09T23:00:00+01:00"
                               << "do 23:00";
        QTest::newRow("today, given in UTC") << "2026-12-09T22:00:00Z"
                                             << "do 23:00";
        QTest::newRow("tomorrow in UTC's yesterday") << "2026-12-09T23:30:00Z"
                                                     << "do cz 00:30";
        QTest::newRow("Friday") << "2026-12-11T23:00:00+01:00"
                                << "do pt 23:00";
        QTest::newRow("Monday") << "2026-12-14T06:00:00+01:00"
                                << "do pn 06:00";
        QTest::newRow("Tuesday, six days on") << "2026-12-15T06:00:00+01:00"
                                              << "do wt 06:00";
        QTest::newRow("a week on: the date") << "2026-12-16T06:00:00+01:00"
                                             << "do 16.12 06:00";
        QTest::newRow("ended yesterday: the date") << "2026-12-08T23:00:00+01:00"
                                                   << "do 08.12 23:00";
        QTest::newRow("no programmes") << ""
                                       << "";
    }

    void rowTimes()
    {
        QFETCH(QString, until);
        QFETCH(QString, reach);
        const QDateTime now = QDateTime::fromString("2026-12-09T21:30:00+01:00", Qt::ISODate);
        QCOMPARE(reachText(QDateTime::fromString(until, Qt::ISODate), now), reach);
        QCOMPARE(onAirText(QDateTime::fromString("2026-12-09T19:00:00Z", Qt::ISODate),
                           QStringLiteral("Wiadomości"), now),
                 QStringLiteral("20:00 Wiadomości"));
        QCOMPARE(onAirText(QDateTime(), QStringLiteral("x"), now), QString());
    }

    void mergingPickedChannels_data()
    {
        QTest::addColumn<Lines>("entries");
        QTest::addColumn<Marks>("checks");
        QTest::addColumn<Lines>("picked");
        QTest::addColumn<Lines>("unpicked");
        QTest::addColumn<Lines>("mergedEntries");
        QTest::addColumn<Marks>("mergedChecks");
        const Lines two{"a.tv|http://p/a", "b.tv|http://p/b"};
        QTest::newRow("a new channel is added, checked")
            << two << Marks{false, true} << Lines{"c.tv|http://p/c"} << Lines{}
            << Lines{"a.tv|http://p/a", "b.tv|http://p/b", "c.tv|http://p/c"}
            << Marks{false, true, true};
        QTest::newRow("a listed one is checked, by its URL, under its own name")
            << two << Marks{false, false} << Lines{"other.tv|http://p/a"} << Lines{} << two
            << Marks{true, false};
        QTest::newRow("unpicked: unchecked, kept")
            << two << Marks{true, true} << Lines{} << Lines{"b.tv|http://p/b"} << two
            << Marks{true, false};
        QTest::newRow("unpicked but not listed: nothing")
            << two << Marks{true, false} << Lines{} << Lines{"c.tv|http://p/c"} << two
            << Marks{true, false};
        QTest::newRow("picked twice: added once")
            << Lines{} << Marks{} << Lines{"c.tv|http://p/c", "c.tv|http://p/c"} << Lines{}
            << Lines{"c.tv|http://p/c"} << Marks{true};
        QTest::newRow("a taken name gets a free one")
            << two << Marks{false, false} << Lines{"a.tv|http://q/a", "A.TV|http://r/a"} << Lines{}
            << Lines{"a.tv|http://p/a", "b.tv|http://p/b", "a-2.tv|http://q/a", "A-3.TV|http://r/a"}
            << Marks{false, false, true, true};
        QTest::newRow("numbered before the last dot, or at the end")
            << Lines{"tvp.1.tv|x", "tvp.1-2.tv|y", "tvn|z"} << Marks{}
            << Lines{"tvp.1.tv|u", "tvn|v"} << Lines{}
            << Lines{"tvp.1.tv|x", "tvp.1-2.tv|y", "tvn|z", "tvp.1-3.tv|u", "tvn-2|v"}
            << Marks{false, false, false, true, true};
        QTest::newRow("a station file's name is never taken")
            << Lines{} << Marks{} << Lines{"programy.tv|http://p/x"} << Lines{}
            << Lines{"programy-2.tv|http://p/x"} << Marks{true};
        QTest::newRow("a name that is no file name is left out")
            << two << Marks{true, true} << Lines{"../x.tv|http://p/x", "|http://p/y", "noBar"}
            << Lines{} << two << Marks{true, true};
        QTest::newRow("fewer marks than entries")
            << two << Marks{true} << Lines{} << Lines{} << two << Marks{true, false};
        const QByteArray lodz = win1250(QStringLiteral("łódź.tv"));
        QTest::newRow("Windows-1250 names")
            << Lines{lodz + "|http://p/1"} << Marks{false} << Lines{lodz + "|http://p/2"} << Lines{}
            << Lines{lodz + "|http://p/1", win1250(QStringLiteral("łódź-2.tv")) + "|http://p/2"}
            << Marks{false, true};
    }

    void mergingPickedChannels()
    {
        QFETCH(Lines, entries);
        QFETCH(Marks, checks);
        QFETCH(Lines, picked);
        QFETCH(Lines, unpicked);
        QFETCH(Lines, mergedEntries);
        QFETCH(Marks, mergedChecks);
        const CheckedStations merged = mergePickedChannels(entries, checks, picked, unpicked);
        QCOMPARE(merged.entries, mergedEntries);
        QCOMPARE(merged.checks, mergedChecks);
    }
};

QTEST_GUILESS_MAIN(TestChannelPicking)
#include "tst_channelpicking.moc"
