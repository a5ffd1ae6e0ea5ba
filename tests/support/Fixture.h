#pragma once
// Fresh windows for a test, pointed at a loopback peer before anything
// can be sent.

#include "LoopbackPeer.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class CntWin;
class RecWin;

struct WindowFixture {
    // Deletes any windows of an earlier test, makes the program folder an
    // empty temporary folder (no player beside the program), keeps the
    // file dialogs' folders in a settings file of its own (never the
    // user's), creates both windows and points the controller at the peer,
    // which answers at once (the link's least times are off).
    WindowFixture();
    ~WindowFixture();

    LoopbackPeer peer;
    std::unique_ptr<QTemporaryDir> folder;
    CntWin &cnt;
    RecWin &rec;
    QTemporaryDir settingsFolder;
    QString settingsFile() const;

    // Presses Connect and checks the command socket is bound.
    void connect();
    // The drone's answer to the last datagram the peer received.
    void answer(const QByteArray &reply);
    // Runs the event loop until the log holds text or ms pass (the line
    // naming the flight log left out).
    bool waitForLog(const QString &text, int ms = 3000);
};

// Points the controller's address and port fields at a loopback peer. From
// then on, an address other than loopback typed into the address field
// ends the test program at once (qFatal), before anything can be sent to
// it; text that is no address at all stays allowed (the link refuses it).
void pointAt(CntWin &window, const LoopbackPeer &peer);

// The message log without the line that names a flight's log file (its
// own test checks it): what the commands, replies and notices wrote.
QString logWithoutFlightLog(const CntWin &window);

// The log line for the first datagram of a sender that is not the drone.
QString foreignNotice(const QHostAddress &sender, quint16 port);

// The texts of the twelve status labels, in label order.
QStringList statusTexts(const CntWin &window);
// Sets every status label to the same text.
void setStatusTexts(CntWin &window, const QString &text);
