// The Debian package that scripts/package.sh makes from this build, as a
// user gets it: its files where Debian and the desktops look for them and
// nothing else, its control fields, a desktop entry and metadata that the
// validators pass, manual pages that render, and programs that tell their
// version when unpacked. Then it is installed for real with apt-get, its
// programs are started from the PATH, and it is removed again: that needs
// root on a Debian machine (as CI runs the suite), and fails, saying so,
// anywhere else.

#include "Command.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString kPackage = QStringLiteral(FLITBENCH_PACKAGE);
const QString kVersion = QStringLiteral(FLITBENCH_VERSION);
const QString kId = QStringLiteral(FLITBENCH_APP_ID);
const QStringList kPrograms{QStringLiteral("Flitbench"), QStringLiteral("flitbench-play"),
                            QStringLiteral("flitbench-sim")};
const QStringList kPages{QStringLiteral("flitbench-play"), QStringLiteral("flitbench-sim")};

using command::Result;

// Runs a program to its end in the C locale, with no pager for man and no
// questions from apt-get.
Result run(const QString &program, const QStringList &arguments, int ms = 60000)
{
    return command::run(program, arguments,
                        {{QStringLiteral("LC_ALL"), QStringLiteral("C")},
                         {QStringLiteral("MANWIDTH"), QStringLiteral("80")},
                         {QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive")}},
                        ms);
}

// The files (not the folders) a package installs, from `dpkg-deb -c`.
QStringList filesOf(const QString &package)
{
    const Result listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), package});
    QStringList files;
    for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'-'))
            files << line.section(QStringLiteral(" ./"), 1);
    }
    files.sort();
    return files;
}

// What Debian's and freedesktop.org's validators say about the desktop
// entry and the metadata under `root` ("" for the installed package);
// empty when they pass them.
QString validationProblems(const QString &root)
{
    const QString desktop = root + QStringLiteral("/usr/share/applications/") + kId + QStringLiteral(".desktop");
    const QString metainfo = root + QStringLiteral("/usr/share/metainfo/") + kId + QStringLiteral(".metainfo.xml");
    QList<QStringList> commands{
        {QStringLiteral("desktop-file-validate"), desktop},
        {QStringLiteral("appstreamcli"), QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo},
    };
    // The metadata's launchable is the desktop entry beside it. (Only in the
    // unpacked package: the system's folders hold other programs' files.)
    if (!root.isEmpty())
        commands.append({QStringLiteral("appstreamcli"), QStringLiteral("validate-tree"), QStringLiteral("--no-net"), root});
    QString problems;
    for (QStringList arguments : std::as_const(commands)) {
        const QString program = arguments.takeFirst();
        const Result result = run(program, arguments);
        // desktop-file-validate passes a file with warnings and hints too
        // (a category that puts the entry in a catch-all menu, or in two
        // menus): it must have nothing to say.
        const bool quiet = program != QStringLiteral("desktop-file-validate") || (result.out + result.err).isEmpty();
        if (!result.succeeded() || !quiet)
            problems += program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(result.said());
    }
    return problems;
}

// "flitbench" as dpkg knows it on this machine: empty when not installed.
QString installedStatus()
{
    return run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"),
                                              QStringLiteral("flitbench")})
        .out;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir mRoot;   // the package unpacked with dpkg -x

    QString unpacked(const QString &path) const { return mRoot.filePath(path); }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"dpkg-deb", "desktop-file-validate", "appstreamcli", "man"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 must be installed (scripts/install-deps.sh)").arg(tool)));
        }
        QVERIFY2(QFileInfo::exists(kPackage),
                 qPrintable(QStringLiteral("no package %1: scripts/package.sh makes it").arg(kPackage)));
        // A package left from an earlier build would be checked instead of
        // this one.
        QVERIFY2(QFileInfo(kPackage).lastModified() >= QFileInfo(QStringLiteral(FLITBENCH_BINARY)).lastModified(),
                 "the package is older than the program it holds: scripts/package.sh makes it anew");
        QVERIFY(mRoot.isValid());
        const Result unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), kPackage, mRoot.path()});
        QVERIFY2(unpack.succeeded(), unpack.said());
    }

    // Each file where Debian expects it, and no other: in particular no
    // "ffmpeg" folder beside the programs, where FFmpeg's own program is.
    void filesWhereDebianExpectsThem()
    {
        QStringList expected{
            QStringLiteral("usr/share/applications/%1.desktop").arg(kId),
            QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(kId),
            QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kId),
            QStringLiteral("usr/share/doc/flitbench/copyright"),
        };
        for (const QString &program : kPrograms)
            expected << QStringLiteral("usr/bin/") + program;
        for (const QString &page : kPages)
            expected << QStringLiteral("usr/share/man/man1/%1.1.gz").arg(page);
        expected.sort();
        QCOMPARE(filesOf(kPackage), expected);
        for (const QString &program : kPrograms)
            QVERIFY2(QFileInfo(unpacked("usr/bin/" + program)).isExecutable(), qPrintable(program));
    }

    void controlFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("name") << "Package" << "^flitbench$";
        QTest::newRow("version") << "Version" << QStringLiteral("^%1$").arg(QRegularExpression::escape(kVersion));
        QTest::newRow("a one-line summary, then more") << "Description" << "^[a-z][^\\n]+\\n \\S";
        // Read off the programs by dpkg-shlibdeps: Qt, SDL and FFmpeg.
        for (const char *library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                                    "libqt6svg6", "libqt6charts6", "libsdl2-2\\.0-0", "libavcodec\\d+",
                                    "libavformat\\d+", "libavutil\\d+", "libswscale\\d+"})
            QTest::newRow(library) << "Depends" << QStringLiteral("(^|, )%1 \\(>= ").arg(QLatin1String(library));
        // Loaded at run time, not linked: without it no window opens.
        QTest::newRow("Qt's platform plugins") << "Depends" << "(^|, )qt6-qpa-plugins(,|$)";
        QTest::newRow("ffplay") << "Recommends" << "(^|, )ffmpeg(,|$)";
        QTest::newRow("a font for the Japanese menus") << "Recommends" << "(^|, )fonts-ipafont-gothic( \\||,|$)";
    }

    void controlFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, pattern);
        const Result value = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), kPackage, field});
        QVERIFY2(value.succeeded(), value.said());
        const QString text = value.out.trimmed();
        QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(field + ": " + text));
    }

    void desktopEntryAndMetadataValidate()
    {
        const QString problems = validationProblems(mRoot.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // The entry's icon is the one installed, and draws.
    void iconIsTheDrone()
    {
        QFile desktop(unpacked("usr/share/applications/" + kId + ".desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        QVERIFY2(entry.contains(QStringLiteral("\nIcon=%1\n").arg(kId)), qPrintable(entry));
        QSvgRenderer icon(unpacked("usr/share/icons/hicolor/scalable/apps/" + kId + ".svg"));
        QVERIFY(icon.isValid());
        QCOMPARE(icon.defaultSize(), QSize(128, 128));
    }

    // The metadata's screenshot is kept in the sources under the name its
    // address ends with, at the size the metadata gives.
    void screenshotIsKeptAtItsSize()
    {
        QFile file(unpacked("usr/share/metainfo/" + kId + ".metainfo.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QSize announced;
        QString url;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"image") {
                announced = QSize(xml.attributes().value(QStringLiteral("width")).toInt(),
                                  xml.attributes().value(QStringLiteral("height")).toInt());
                url = xml.readElementText();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(url.startsWith(QStringLiteral("https://")), qPrintable(url));
        const QString kept = QDir(QStringLiteral(FLITBENCH_SCREENSHOTS)).filePath(url.section(u'/', -1));
        QImageReader picture(kept);
        QVERIFY2(picture.canRead(), qPrintable(kept));
        QCOMPARE(picture.size(), announced);
    }

    void programsTellTheirVersion_data()
    {
        QTest::addColumn<QString>("program");
        for (const QString &program : kPrograms)
            QTest::newRow(qPrintable(program)) << program;
    }

    void programsTellTheirVersion()
    {
        QFETCH(QString, program);
        const Result answer = run(unpacked("usr/bin/" + program), {QStringLiteral("--version")});
        QVERIFY2(answer.succeeded(), answer.said());
        QCOMPARE(answer.out, program + u' ' + kVersion + u'\n');
    }

    void manPagesRender_data()
    {
        QTest::addColumn<QString>("program");
        for (const QString &page : kPages)
            QTest::newRow(qPrintable(page)) << page;
    }

    // Each page renders without a warning and names every option the
    // program's --help lists.
    void manPagesRender()
    {
        QFETCH(QString, program);
        const QString page = unpacked("usr/share/man/man1/" + program + ".1.gz");
        const Result shown = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
        QVERIFY2(shown.succeeded() && shown.err.isEmpty(), shown.said());
        QVERIFY2(shown.out.startsWith(program.toUpper() + QStringLiteral("(1)")), qPrintable(shown.out));
        for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"})
            QVERIFY2(shown.out.contains(u'\n' + QLatin1String(section) + u'\n'), section);
        QVERIFY2(shown.out.contains(QStringLiteral("Flitbench ") + kVersion), qPrintable(shown.out));

        // The page's source, where an option is never broken across lines.
        const Result source = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
        QVERIFY2(source.succeeded(), source.said());
        const QString roff = QString(source.out).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        const Result help = run(unpacked("usr/bin/" + program), {QStringLiteral("--help")});
        QVERIFY2(help.succeeded(), help.said());
        const QRegularExpression option(QStringLiteral("^  (?:-\\S, )?(--[a-z-]+)"), QRegularExpression::MultilineOption);
        int options = 0;
        for (const QRegularExpressionMatch &m : option.globalMatch(help.out)) {
            ++options;
            QVERIFY2(roff.contains(m.captured(1)), qPrintable(m.captured(1)));
        }
        QVERIFY2(options >= 6, qPrintable(help.out));
    }

    // Installed for real, started from the PATH as a user does, removed.
    void installsAndRemoves()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral("/etc/debian_version"))
                     && !QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty(),
                 "installing the package needs a Debian machine with apt-get; this is none");
        // Root in a user namespace of its own is not root for dpkg.
        QVERIFY2(QFileInfo(QStringLiteral("/var/lib/dpkg/status")).isWritable(),
                 "installing the package needs root on this machine (apt-get writes /var/lib/dpkg): "
                 "run the suite as root, as CI does");
        // The test removes what it installed; it leaves alone a Flitbench
        // the user installed.
        QVERIFY2(installedStatus().isEmpty() || installedStatus().startsWith(QStringLiteral("deinstall")),
                 "flitbench is installed on this machine already; the test would remove it: "
                 "apt-get remove flitbench first");

        // Every dependency is installed beforehand (scripts/install-deps.sh),
        // so apt-get needs no network: the suite runs where there is none.
        const QStringList apt{QStringLiteral("-y"), QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=120")};
        const Result install = run(QStringLiteral("apt-get"), apt + QStringList{QStringLiteral("install"), kPackage}, 300000);
        auto remove = qScopeGuard([&apt] {
            run(QStringLiteral("apt-get"), apt + QStringList{QStringLiteral("remove"), QStringLiteral("flitbench")},
                300000);
        });
        QVERIFY2(install.succeeded(), install.said());
        QCOMPARE(installedStatus(), QStringLiteral("install ok installed"));

        for (const QString &program : kPrograms)
            QCOMPARE(QStandardPaths::findExecutable(program), QStringLiteral("/usr/bin/") + program);
        const Result help = run(QStringLiteral("flitbench-sim"), {QStringLiteral("--help")});
        QVERIFY2(help.succeeded() && help.out.contains(QStringLiteral("flitbench-sim plays a small drone")),
                 help.said());
        const Result version = run(QStringLiteral("flitbench-play"), {QStringLiteral("--version")});
        QVERIFY2(version.succeeded(), version.said());
        QCOMPARE(version.out, QStringLiteral("flitbench-play ") + kVersion + u'\n');
        const QString problems = validationProblems({});
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        const Result where = run(QStringLiteral("man"), {QStringLiteral("-w"), QStringLiteral("flitbench-play")});
        QCOMPARE(where.out.trimmed(), QStringLiteral("/usr/share/man/man1/flitbench-play.1.gz"));

        remove.dismiss();
        const Result removal = run(QStringLiteral("apt-get"),
                                apt + QStringList{QStringLiteral("remove"), QStringLiteral("flitbench")}, 300000);
        QVERIFY2(removal.succeeded(), removal.said());
        QVERIFY(QStandardPaths::findExecutable(QStringLiteral("flitbench-sim")).isEmpty());
        QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/applications/") + kId + QStringLiteral(".desktop")));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
