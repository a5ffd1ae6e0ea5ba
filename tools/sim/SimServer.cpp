#include "SimServer.h"

#include "common/Clock.h"
#include "video/AnnexB.h"
#include "video/NumberBand.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace sim {

namespace {

constexpr int kTickMs = 10;
constexpr int kTelemetryMs = 100;   // ten state datagrams a second
constexpr int kStatusMs = 250;
constexpr int kVideoStopWaitMs = 1000;

void write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

QStringList videoArguments()
{
    // testsrc2 draws its own running clock and frame counter, so no font
    // (and no text filter) is needed; the band of cells gives the number
    // to a program that reads pixels. Each picture is written to standard
    // output as soon as it is encoded.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-re"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=960x720:rate=30"),
            QStringLiteral("-vf"),
            video::numberband::filter(),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("ultrafast"),
            QStringLiteral("-tune"),
            QStringLiteral("zerolatency"),
            QStringLiteral("-g"),
            QStringLiteral("30"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            QStringLiteral("-flush_packets"),
            QStringLiteral("1"),
            QStringLiteral("-f"),
            QStringLiteral("h264"),
            QStringLiteral("pipe:1")};
}

QString endpoint(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

SimServer::SimServer(const ServerOptions &options, QObject *parent)
    : QObject(parent)
    , mOptions(options)
    , mModel(options.model)
{
    // Answers are due at exact drone times; a coarse timer would make a
    // fast-running simulator answer late.
    for (QTimer *timer : {&mTick, &mTelemetry, &mStatus})
        timer->setTimerType(Qt::PreciseTimer);
    connect(&mSocket, &QUdpSocket::readyRead, this, &SimServer::readDatagrams);
    connect(&mTick, &QTimer::timeout, this, &SimServer::tick);
    connect(&mTelemetry, &QTimer::timeout, this, &SimServer::sendTelemetry);
    connect(&mStatus, &QTimer::timeout, this, &SimServer::drawStatus);
}

SimServer::~SimServer()
{
    stopVideo();
}

bool SimServer::start(QString *error)
{
    // The controller holds the same port number on the wildcard address;
    // both bindings need address reuse to coexist, so ask for it on every
    // platform rather than rely on the default.
    if (!mSocket.bind(mOptions.address, mOptions.port, QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot listen on %1: %2")
                     .arg(endpoint(mOptions.address, mOptions.port), mSocket.errorString());
        return false;
    }
    // The video leaves from the drone's address too, from a port of its own.
    mVideoSocket.bind(mOptions.address, 0);
    mClock.start();
    mTick.start(kTickMs);
    if (mOptions.statusLine) {
        mStatus.start(kStatusMs);
        drawStatus();
    }
    return true;
}

qint64 SimServer::modelNow() const
{
    return qint64(double(mClock.nsecsElapsed()) / 1e6 / mOptions.timeScale);
}

void SimServer::readDatagrams()
{
    while (mSocket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mSocket.receiveDatagram();
        if (!datagram.isValid())
            break;
        const quint64 tag = mNextTag++;
        const Sender sender{datagram.senderAddress(), quint16(datagram.senderPort())};
        mSenders.insert(tag, sender);
        const QList<Reply> replies = mModel.handle(datagram.data(), modelNow(), tag);
        // Whoever enters command mode gets the state datagrams and the video.
        if (datagram.data().trimmed() == "command") {
            for (const Reply &r : replies) {
                if (r.tag == tag && r.answer == "ok") {
                    mCommander = sender.address;
                    if (!mTelemetry.isActive())
                        mTelemetry.start(kTelemetryMs);
                }
            }
        }
        deliver(replies);
    }
}

void SimServer::tick()
{
    deliver(mModel.advance(modelNow()));
}

void SimServer::sendTelemetry()
{
    deliver(mModel.advance(modelNow()));
    if (!mCommander.isNull())
        mSocket.writeDatagram(mModel.telemetry(), mCommander, kTelemetryPort);
}

void SimServer::deliver(const QList<Reply> &replies)
{
    bool streamon = false;
    for (const Reply &r : replies) {
        streamon = streamon || (r.command == u"streamon" && r.answer == "ok");
        const auto sender = mSenders.constFind(r.tag);
        if (sender != mSenders.constEnd()) {
            if (r.answer)
                mSocket.writeDatagram(*r.answer, sender->address, sender->port);
            mSenders.erase(sender);
        }
        print(QStringLiteral("%1 -> %2").arg(r.command, r.shown) + moment());
    }
    for (const QString &note : mModel.takeNotes())
        print(QStringLiteral("flitbench-sim: %1").arg(note));
    followStreaming(streamon);
}

void SimServer::followStreaming(bool streamon)
{
    // Another "streamon" starts the video anew if ffmpeg has ended (or was
    // not found) since the last one.
    const bool running = mVideo && mVideo->state() != QProcess::NotRunning;
    if (mModel.streaming() && (streamon ? !running : !mVideoWanted)) {
        stopVideo();
        startVideo();
    } else if (!mModel.streaming() && mVideoWanted) {
        stopVideo();
    }
    mVideoWanted = mModel.streaming();
}

void SimServer::startVideo()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        print(QStringLiteral("flitbench-sim: ffmpeg is not on PATH: no video"));
        return;
    }
    mVideo = new QProcess(this);
    mVideo->setProgram(ffmpeg);
    mVideo->setArguments(videoArguments());
    // Its error messages reach the user; its standard output is the stream.
    mVideo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mVideo->setStandardInputFile(QProcess::nullDevice());
    mVideoUnits = video::AccessUnitSplitter();
    mPicturesSent = 0;
    mVideoTo = mCommander;
    connect(mVideo, &QProcess::readyReadStandardOutput, this, &SimServer::sendVideo);
    connect(mVideo, &QProcess::finished, this, [this](int code) {
        print(QStringLiteral("flitbench-sim: video stopped (ffmpeg ended with code %1)").arg(code));
    });
    connect(mVideo, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            print(QStringLiteral("flitbench-sim: ffmpeg did not start: %1").arg(mVideo->errorString()));
    });
    mVideo->start();
    print(QStringLiteral("flitbench-sim: video to %1").arg(endpoint(mCommander, kVideoPort)));
}

void SimServer::sendVideo()
{
    // As the drone does: each picture, once whole, in datagrams of at most
    // 1460 bytes, from the drone's own address.
    for (const QByteArray &unit : mVideoUnits.feed(mVideo->readAllStandardOutput())) {
        for (const QByteArray &datagram : video::datagrams(unit))
            mVideoSocket.writeDatagram(datagram, mVideoTo, kVideoPort);
        // The number in its band is its place in the stream.
        if (mOptions.times)
            print(QStringLiteral("picture %1").arg(mPicturesSent) + moment());
        ++mPicturesSent;
    }
}

QString SimServer::moment() const
{
    if (!mOptions.times)
        return QString();
    return QStringLiteral(" @ %1").arg(double(monotonic::nowUs()) / 1000, 0, 'f', 3);
}

void SimServer::stopVideo()
{
    if (!mVideo)
        return;
    // Ended on purpose: no message about it.
    mVideo->disconnect(this);
    if (mVideo->state() != QProcess::NotRunning) {
        mVideo->terminate();
        if (!mVideo->waitForFinished(kVideoStopWaitMs)) {
            // Windows delivers no termination request to a console program.
            mVideo->kill();
            mVideo->waitForFinished(kVideoStopWaitMs);
        }
    }
    delete mVideo;
    mVideo = nullptr;
}

void SimServer::print(const QString &line)
{
    clearStatus();
    write(line + u'\n');
    if (mOptions.statusLine && mStatus.isActive())
        drawStatus();
    std::fflush(stdout);
}

void SimServer::drawStatus()
{
    QString line = mModel.status();
    const qsizetype width = line.size();
    // Blank out what is left of a longer line before.
    if (line.size() < mStatusWidth)
        line += QString(mStatusWidth - line.size(), u' ');
    write(u'\r' + line);
    mStatusWidth = width;
    std::fflush(stdout);
}

void SimServer::clearStatus()
{
    if (mStatusWidth == 0)
        return;
    // Two more columns for what the terminal may have echoed after it (^C).
    write(u'\r' + QString(mStatusWidth + 2, u' ') + u'\r');
    mStatusWidth = 0;
}

void SimServer::shutdown()
{
    mTick.stop();
    mTelemetry.stop();
    mStatus.stop();
    stopVideo();
    clearStatus();
    std::fflush(stdout);
}

} // namespace sim
