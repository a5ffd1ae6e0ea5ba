#include "Fixture.h"

#include "app/App.h"
#include "link/DroneLink.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <stdexcept>

namespace {

// From the moment a window is pointed at a loopback peer, every address
// typed into its field must be loopback too (text that is no address at
// all is refused by the link and reaches nobody). Checked as the field
// changes, before the next send could use the address: a test that aims
// elsewhere ends at once, whatever it clicks next.
void guardAddressField(CntWin &window)
{
    static const char *const kGuarded = "flitbenchLoopbackGuard";
    if (window.AddressEF->property(kGuarded).toBool())
        return;
    window.AddressEF->setProperty(kGuarded, true);
    QObject::connect(window.AddressEF, &QLineEdit::textChanged, window.AddressEF, [](const QString &text) {
        const QHostAddress address(text);
        if (!address.isNull() && !address.isLoopback())
            qFatal("test traffic must stay on loopback: %s typed into the address field", qPrintable(text));
    });
}

CntWin &freshWindows(QTemporaryDir &folder)
{
    App::DestroyWindows();
    App::setProgramFolder(folder.path());
    // Flight logs stay in the test's folder.
    CntWin::setFlightLogFolder(folder.filePath(QStringLiteral("FlightLogs")));
    // An unsaved recording is kept there too, and none is found at start.
    App::setRecoveryFolder(folder.filePath(QStringLiteral("Recovery")));
    return App::CntWin();
}

} // namespace

void pointAt(CntWin &window, const LoopbackPeer &peer)
{
    requireLoopback(peer.address());
    window.AddressEF->setText(peer.address().toString());
    window.PortEF->setText(QString::number(peer.port()));
    window.LocalPortEF->setText(QString::number(peer.port()));
    if (!QHostAddress(window.mAddress).isLoopback() || window.mPort != peer.port())
        throw std::logic_error("controller not pointed at the loopback peer");
    guardAddressField(window);
}

WindowFixture::WindowFixture()
    : folder(std::make_unique<QTemporaryDir>()),
      cnt(freshWindows(*folder)),
      rec(App::RecWin())
{
    dialogs::setSettingsFile(settingsFile());
    pointAt(cnt, peer);
    // The peer answers at once, sooner than a drone can fly anything: no
    // least times (a test of them sets the pace back to 1).
    cnt.link().setDronePace(0);
}

WindowFixture::~WindowFixture()
{
    App::DestroyWindows();
    App::setProgramFolder(QString());
    CntWin::setFlightLogFolder(QString());
    App::setRecoveryFolder(QString());
    dialogs::setSettingsFile(QString());
}

QString WindowFixture::settingsFile() const
{
    return settingsFolder.filePath(QStringLiteral("settings.ini"));
}

void WindowFixture::connect()
{
    QTest::mouseClick(cnt.ConnPM, Qt::LeftButton);
    if (cnt.udps->state() != QAbstractSocket::BoundState)
        throw std::runtime_error("command socket not bound");
}

void WindowFixture::answer(const QByteArray &reply)
{
    peer.reply(reply);
}

bool WindowFixture::waitForLog(const QString &text, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!logWithoutFlightLog(cnt).contains(text) && !deadline.hasExpired())
        QTest::qWait(5);
    return logWithoutFlightLog(cnt).contains(text);
}

QStringList statusTexts(const CntWin &window)
{
    QStringList texts;
    for (const StatusLabel *l : window.StaLv)
        texts << l->text();
    return texts;
}

void setStatusTexts(CntWin &window, const QString &text)
{
    for (StatusLabel *l : window.StaLv)
        l->setText(text);
}

QString foreignNotice(const QHostAddress &sender, quint16 port)
{
    return QStringLiteral("Ignored a datagram from %1 port %2: not the drone's address")
        .arg(sender.toString())
        .arg(port);
}

QString logWithoutFlightLog(const CntWin &window)
{
    static const QRegularExpression line(QStringLiteral("^Flight log: [^\\n]*\\n"),
                                         QRegularExpression::MultilineOption);
    return window.logText().remove(line);
}
