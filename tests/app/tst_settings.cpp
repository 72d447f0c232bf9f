// What the program remembers between runs and where it keeps its files: the settings read back
// by a new main window after each way of ending, a broken file or values out of range giving
// defaults without an error box, a widget place off every screen, the listings sources and
// --xmltv, and the working folder.

#include "app/assembler.h"
#include "app/workingfolder.h"
#include "net/httpfetch.h"
#include "support/controls.h"
#include "support/mousedrag.h"
#include "support/scratchfolder.h"
#include "text/errorbox.h"
#include "text/win1250.h"
#include "update/updateengine.h"
#include "widgets/glowbutton.h"
#include "widgets/look.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

// The program as main() builds it, its main window shown.
struct Program {
    explicit Program(const QString& settingsPath) : parts(settingsPath)
    {
        parts.mainWindow().show();
    }
    template <class T> T* in(const char* name) { return control<T>(&parts.mainWindow(), name); }
    void click(const char* name) { QTest::mouseClick(in<QWidget>(name), Qt::LeftButton); }
    // The look the program holds, but for the widget's place.
    WidgetLook look() const
    {
        WidgetLook look = parts.look();
        look.place.reset();
        return look;
    }

    Assembler parts;
};

// The value of `key` ("section/name") as the file on disk has it, read the way a script would.
QString onDisk(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    QString section;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2);
        else if (line.startsWith(key.section(QLatin1Char('/'), 1) + QLatin1Char('=')) &&
                 section == key.section(QLatin1Char('/'), 0, 0))
            return line.section(QLatin1Char('='), 1);
    }
    return QStringLiteral("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchFolder> folder;
    QStringList errors;
    QString path;

    // Everything as at a first start, but for `look`; no box. The widget shows the look.
    void verifyDefaults(Program& program, const WidgetLook& look = {})
    {
        QVERIFY(errors.isEmpty());
        QCOMPARE(program.parts.widget().pos(), Form2::defaultPlace());
        QVERIFY(program.look() == look);
        QVERIFY(program.parts.widget().look() == program.parts.look());
        QVERIFY(program.in<QAction>("c1")->isChecked());
        QVERIFY(control<QAction>(&program.parts.trayMenu(), "Normalnie20s1")->isChecked());
        QVERIFY(program.parts.engine().state().frequencyKeyword.isEmpty());
        QVERIFY(!program.parts.reminderSearch().timer().isActive());
    }

private slots:
    void initTestCase()
    {
        HttpFetch::globalInit();
        installFontFallbacks();
    }

    // Never the user's own files: the XDG folders lie in the test's scratch folder.
    void init()
    {
        folder = std::make_unique<ScratchFolder>();
        QVERIFY(folder->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder->path() + "/data"));
        path = SettingsFile::standardPath();
        QCOMPARE(path, folder->path() + "/config/ekranik/ekranik.conf");
        errors.clear();
        setErrorBox([this](const QString& text) { errors << text; });
    }

    void cleanup()
    {
        setErrorBox({});
        folder.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("interval");
        QTest::newRow("Koniec") << "Koniec"
                                << "Szybko10s1"
                                << "fast" << 10000;
        QTest::newRow("closed") << "close"
                                << "Extremalnieszybko1"
                                << "extreme" << 2000;
        QTest::newRow("SIGTERM") << "outside"
                                 << "Najwolniej60s1"
                                 << "slowest" << 60000;
        QTest::newRow("session end") << "session"
                                     << "Wolno40s1"
                                     << "slow" << 40000;
    }

    void roundTrip()
    {
        QFETCH(QString, ending);
        QFETCH(QString, item);
        QFETCH(QString, keyword);
        QFETCH(int, interval);
        WidgetLook look{.clock = false,
                        .frame = true,
                        .keying = false,
                        .scheme = WidgetLook::Scheme::DarkText,
                        .keyColor = Qt::white,
                        .place = {},
                        .next = true};
        QPoint place;
        {
            Program first(path);
            verifyDefaults(first);
            Form2& widget = first.parts.widget();
            widget.show();
            dragBy(control<QLabel>(&widget, "a"), Qt::LeftButton, QPoint(-300, -200));
            place = widget.pos();
            QCOMPARE(place, Form2::defaultPlace() + QPoint(-300, -200));
            first.in<QAction>("UstawieniaRadudoVorozu1")->trigger();
            first.click("a1");
            first.click("CheckBox1");
            first.click("transp"); // keying off, the key now white
            first.click("ramka");
            first.click("next");
            QVERIFY(widget.look() == first.parts.look());
            control<QAction>(&first.parts.trayMenu(), qPrintable(item))->trigger();
            first.in<QAction>("c2")->trigger();
            first.parts.reminderSearch().armReminder(*unicodeToWin1250(QStringLiteral("żółw")));

            // On disk as each change was made.
            QCOMPARE(onDisk(path, "widget/x"), QString::number(place.x()));
            QCOMPARE(onDisk(path, "widget/y"), QString::number(place.y()));
            QCOMPARE(onDisk(path, "widget/scheme"), QStringLiteral("dark"));
            QCOMPARE(onDisk(path, "widget/keying"), QStringLiteral("false"));
            QCOMPARE(onDisk(path, "widget/next"), QStringLiteral("true"));
            QCOMPARE(onDisk(path, "updates/frequency"), keyword);
            QCOMPARE(onDisk(path, "display/mode"), QStringLiteral("balloon"));
            QCOMPARE(onDisk(path, "reminder/keyword"), QStringLiteral("żółw"));
            // Moved the way a window manager may move it, seen at the end only.
            place += QPoint(5, 5);
            widget.move(place);

            if (ending == "Koniec")
                control<QAction>(&first.parts.trayMenu(), "Koniec1")->trigger();
            else if (ending == "close")
                QVERIFY(first.parts.mainWindow().close());
            else if (ending == "outside")
                QVERIFY(std::raise(SIGTERM) == 0);
            else
                first.parts.stationFiles().saveForSessionEnd();
            if (ending != "session")
                QTRY_VERIFY(!first.parts.mainWindow().isVisible());
        }

        Program second(path);
        Form2& widget = second.parts.widget();
        QVERIFY(errors.isEmpty());
        QCOMPARE(widget.pos(), place);
        look.place = place;
        QVERIFY(second.parts.look() == look);
        QVERIFY(widget.look() == look);
        QVERIFY(!second.in<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(second.in<QCheckBox>("ramka")->isChecked());
        QVERIFY(second.in<QCheckBox>("next")->isChecked());
        QVERIFY(!second.in<QCheckBox>("transp")->isChecked());
        QVERIFY(second.in<QRadioButton>("a1")->isChecked());
        QVERIFY(control<QAction>(&second.parts.trayMenu(), qPrintable(item))->isChecked());
        QVERIFY(second.in<QAction>("c2")->isChecked());
        QCOMPARE(second.in<GlowButton>("mhm")->text(), QStringLiteral("Szukam: żółw"));
        QVERIFY(second.parts.reminderSearch().timer().isActive());

        // In balloon mode a publication leaves the widget hidden.
        UpdateEngine& engine = second.parts.engine();
        emit engine.publishable({"a.tv : 20:00 - x"}, QStringLiteral("20 : 05"));
        QVERIFY(!widget.isVisible());
        // The frequency takes over at the end of the quick first pass, as a click's does: 13
        // unchecked stations, the 14th tick wraps.
        for (int tick = 0; tick < 14; ++tick)
            engine.Timer1Timer();
        QVERIFY(!engine.state().hotStart);
        QCOMPARE(engine.updateTimer().interval(), interval);
        // Controls and widget are in step: a click changes both.
        second.in<QAction>("UstawieniaRadudoVorozu1")->trigger();
        second.click("CheckBox1");
        QVERIFY(widget.look().clock);
    }

    // Never an error box: each setting the file cannot give is the default, said in the log.
    // The next run finds a clean file with what was kept.
    void brokenFileGivesDefaults_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("frame");
        const QStringList broken{"uszkodzony"};
        QTest::newRow("no file") << QByteArray() << QStringList() << false;
        QTest::newRow("empty") << QByteArray("") << QStringList() << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02garbage\xff\xfe\n[[[\n=\n") << broken
                                 << false;
        // Qt reads the line after an unclosed section; a broken file is not trusted at all.
        QTest::newRow("unclosed section") << QByteArray("[widget\nframe=true\n") << broken << false;
        QTest::newRow("out of range")
            << QByteArray("[widget]\nx=abc\ny=5\nclock=maybe\nscheme=purple\nkeyColor=red\n"
                          "frame=true\n[updates]\nfrequency=sometimes\n[display]\n"
                          "mode=widget, balloon\n[reminder]\nkeyword=Матч\n")
            << QStringList{"widget/x=abc",        "widget/clock=maybe",  "widget/scheme=purple",
                           "widget/keyColor=red", "frequency=sometimes", "mode=widget,balloon",
                           "keyword=Матч"}
            << true;
    }

    void brokenFileGivesDefaults()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, logged);
        QFETCH(bool, frame);
        if (!contents.isNull())
            writeFile(path, contents);
        for (const QString& line : logged)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(line)));
        WidgetLook look;
        look.frame = frame;
        {
            Program first(path);
            verifyDefaults(first, look);
            QVERIFY(first.parts.mainWindow().close());
        }
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.mrowka: ")));
        Program second(path);
        verifyDefaults(second, look);
    }

    // When the reminder reminds is one of the dialog's choices; anything else is "gdy leci",
    // said in the log. A choice made is on disk at once and read back by the next run.
    void reminderMinutesBefore_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("logged");
        QTest::newRow("none kept") << QByteArray() << 0 << false;
        QTest::newRow("a choice") << QByteArray("[reminder]\nminutesBefore=30\n") << 30 << false;
        QTest::newRow("when on") << QByteArray("[reminder]\nminutesBefore=0\n") << 0 << false;
        QTest::newRow("no choice") << QByteArray("[reminder]\nminutesBefore=7\n") << 0 << true;
        QTest::newRow("negative") << QByteArray("[reminder]\nminutesBefore=-5\n") << 0 << true;
        QTest::newRow("not a number") << QByteArray("[reminder]\nminutesBefore=ten\n") << 0 << true;
    }

    void reminderMinutesBefore()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, minutes);
        QFETCH(bool, logged);
        if (!contents.isNull())
            writeFile(path, contents);
        if (logged)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("minutesBefore=.* poza zakresem")));
        QCOMPARE(SettingsFile(path).reminderMinutesBefore(), minutes);

        SettingsFile(path).setReminderMinutesBefore(10);
        QCOMPARE(onDisk(path, "reminder/minutesBefore"), QStringLiteral("10"));
        QCOMPARE(SettingsFile(path).reminderMinutesBefore(), 10);
    }

    void widgetPlaceOffEveryScreen_data()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("kept");
        // Its title, grabbed at (6, 6), must be on a screen.
        QTest::newRow("on the screen") << QPoint(100, 200) << true;
        QTest::newRow("title at the right edge") << QPoint(screen.right() - 6, 10) << true;
        QTest::newRow("title past the right edge") << QPoint(screen.right() - 5, 10) << false;
        QTest::newRow("above") << QPoint(100, -7) << false;
        QTest::newRow("left of every screen") << QPoint(-400, 100) << false;
        QTest::newRow("far away") << QPoint(5000, 5000) << false;
    }

    void widgetPlaceOffEveryScreen()
    {
        QFETCH(QPoint, place);
        QFETCH(bool, kept);
        writeFile(path,
                  QStringLiteral("[widget]\nx=%1\ny=%2\n").arg(place.x()).arg(place.y()).toUtf8());
        Program program(path);
        QCOMPARE(program.parts.widget().pos(), kept ? place : Form2::defaultPlace());
    }

    // The listings sources, read back by the next run: a file named relative to the current
    // folder as its absolute path; empty ones dropped, none given none kept.
    void sourcesKept_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("a file here")
            << QStringList{"tv/listings.xml.gz"} << QStringList{"HERE/tv/listings.xml.gz"};
        const QStringList several{"https://jan:tajne@tv.example/a,b.xml?x=1&y=2",
                                  "/srv/tv/Żółw program.xml", "/srv/@home.xz"};
        QTest::newRow("several, with commas") << several << several;
        QTest::newRow("empty ones") << QStringList{"", "/a.xml", ""} << QStringList{"/a.xml"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void sourcesKept()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, kept);
        kept.replaceInStrings(QStringLiteral("HERE/"), folder->path() + QLatin1Char('/'));
        SettingsFile(path).setSources({QStringLiteral("/old.xml")});
        SettingsFile(path).setSources(given);
        QCOMPARE(SettingsFile(path).sources(), kept);
    }

    // A value that is no list of sources gives none, said in the log.
    void brokenSourcesGiveNone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("an empty one") << QByteArray("[listings]\nsources=/a.xml, , /b.xml\n");
        QTest::newRow("a line break") << QByteArray("[listings]\nsources=\"/a.xml\\n/b.xml\"\n");
        QTest::newRow("another type") << QByteArray("[listings]\nsources=@Rect(1 2 3 4)\n");
    }

    void brokenSourcesGiveNone()
    {
        QFETCH(QByteArray, contents);
        writeFile(path, contents);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("listings/sources")));
        QCOMPARE(SettingsFile(path).sources(), QStringList());
    }

    // --xmltv replaces the kept sources (a file as the absolute path it names where the program
    // was started); without it they stay.
    void xmltvOption()
    {
        const QString started = folder->path() + QStringLiteral("/started");
        QVERIFY(QDir().mkpath(started));
        const auto run = [&](const QString& work, const QStringList& options) {
            QProcess program;
            program.setWorkingDirectory(started);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(EKRANIK_PROGRAM),
                          QStringList{QStringLiteral("--folder"), folder->path() + work} + options);
            // The sources are kept before the program enters its folder.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder->path() + work), 30000);
            program.terminate();
            QVERIFY(program.waitForFinished(30000));
        };
        SettingsFile(path).setSources({QStringLiteral("http://old.example/tv.xml")});
        run(QStringLiteral("/first"),
            {QStringLiteral("--xmltv"), QStringLiteral("tv.xml"), QStringLiteral("--xmltv"),
             QStringLiteral("https://tv.example/a,b.xml.xz")});
        const QStringList given{QDir(started).canonicalPath() + QStringLiteral("/tv.xml"),
                                QStringLiteral("https://tv.example/a,b.xml.xz")};
        QCOMPARE(SettingsFile(path).sources(), given);
        run(QStringLiteral("/second"), {});
        QCOMPARE(SettingsFile(path).sources(), given);
    }

    // The working folder: --folder, else the current one if it holds a station file, else the
    // data folder; made when missing. A folder that cannot be made is named and nothing moves.
    void workingFolder_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("reason");
        const QString data = QStringLiteral("home/share/ekranik");
        QTest::newRow("--folder, made") << "given/deeper" << QStringList() << data << "given/deeper"
                                        << "--folder";
        QTest::newRow("--folder before station files")
            << "given" << QStringList{"programy.tv"} << data << "given"
            << "--folder";
        QTest::newRow("station list here") << "" << QStringList{"programy.tv"} << data << "here"
                                           << "pliki stacji";
        QTest::newRow("check marks here") << "" << QStringList{"programy_stan.tv"} << data << "here"
                                          << "pliki stacji";
        QTest::newRow("nothing here: data folder, made")
            << "" << QStringList{"other.tv"} << data << data << "danych";
        QTest::newRow("--folder under a file") << "afile/x" << QStringList() << data << ""
                                               << "afile/x";
        QTest::newRow("no data folder") << "" << QStringList() << ""
                                        << ""
                                        << "";
    }

    void workingFolder()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, present);
        QFETCH(QString, data);
        QFETCH(QString, chosen);
        QFETCH(QString, reason);
        const QString root = folder->path() + QLatin1Char('/');
        writeFile(root + "afile", "x");
        QVERIFY(QDir().mkpath(root + "here"));
        for (const QString& name : present)
            writeFile(root + "here/" + name, "");
        QVERIFY(QDir::setCurrent(root + "here"));

        const WorkingFolder result = enterWorkingFolder(option.isEmpty() ? option : root + option,
                                                        data.isEmpty() ? data : root + data);
        if (chosen.isEmpty()) {
            QVERIFY(result.error.contains(
                QStringLiteral("\"%1\"").arg(reason.isEmpty() ? reason : root + reason)));
            QCOMPARE(QDir::currentPath(), QDir(root + "here").canonicalPath());
        } else {
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QCOMPARE(result.path, QDir(root + chosen).canonicalPath());
            QCOMPARE(QDir::currentPath(), result.path);
            QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
        }
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
