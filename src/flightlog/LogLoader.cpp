// Reading flight logs on a worker thread.

#include "flightlog/LogLoader.h"

#include <cmath>

namespace flightlog {

namespace {

// Of a read, the share that fetching the file's bytes takes; making the
// flight's rows and series from them takes the rest.
constexpr double kReadShare = 0.1;

// Lives on the loader's thread and does the reading there.
class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(std::shared_ptr<const std::atomic<quint64>> latest)
        : mLatest(std::move(latest))
    {
    }

    void read(quint64 id, const QString &path)
    {
        if (abandoned(id))
            return;
        int told = -1;
        const auto tell = [&](double done) {
            const int percent = int(std::floor(done * 100));
            if (percent > told) {
                told = percent;
                emit progressed(id, percent);
            }
            return !abandoned(id);
        };
        QByteArray bytes;
        auto loaded = std::make_shared<LoadedLog>();
        loaded->path = path;
        QString reason;
        const bool read =
            readLogBytes(path, &bytes, &reason, [&](double done) { return tell(kReadShare * done); })
            && loaded->flight.loadBytes(bytes, &loaded->rows, &loaded->cutOff, &reason,
                                        [&](double done) {
                                            return tell(kReadShare + (1 - kReadShare) * done);
                                        });
        if (abandoned(id))
            return;
        if (!read) {
            emit finished(id, path, nullptr, reason);
            return;
        }
        tell(1);
        emit finished(id, path, loaded, QString());
    }

    void dispose(Flight *flight) { delete flight; }

signals:
    void progressed(quint64 id, int percent);
    void finished(quint64 id, const QString &path, const std::shared_ptr<flightlog::LoadedLog> &log,
                  const QString &reason);

private:
    bool abandoned(quint64 id) const { return mLatest->load() != id; }

    std::shared_ptr<const std::atomic<quint64>> mLatest;
};

} // namespace

LogLoader::LogLoader(QObject *parent)
    : QObject(parent), mLatest(std::make_shared<std::atomic<quint64>>(0))
{
    mThread.setObjectName(QStringLiteral("flight log reader"));
    auto *worker = new LoadWorker(mLatest);
    worker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &LogLoader::readRequested, worker, &LoadWorker::read, Qt::QueuedConnection);
    connect(this, &LogLoader::disposeRequested, worker, &LoadWorker::dispose, Qt::QueuedConnection);
    // In the worker's turn: the flights handed to it before are freed first.
    connect(this, &LogLoader::stopRequested, worker, [this] { mThread.quit(); }, Qt::QueuedConnection);
    connect(worker, &LoadWorker::progressed, this, &LogLoader::onProgressed, Qt::QueuedConnection);
    connect(worker, &LoadWorker::finished, this, &LogLoader::onFinished, Qt::QueuedConnection);
    // Below the windows' thread where the platform lets it (Windows
    // does): on a busy machine the sticks and the playback come first.
    mThread.start(QThread::LowPriority);
}

LogLoader::~LogLoader()
{
    cancel();
    emit stopRequested(QPrivateSignal());
    mThread.wait();
}

void LogLoader::load(const QString &path)
{
    const quint64 id = mNextId++;
    mLatest->store(id);
    mLoading = true;
    emit readRequested(id, path, QPrivateSignal());
}

void LogLoader::dispose(std::unique_ptr<Flight> flight)
{
    if (flight)
        emit disposeRequested(flight.release(), QPrivateSignal());
}

void LogLoader::cancel()
{
    // No request has id 0: whatever runs is abandoned.
    mLatest->store(0);
    mLoading = false;
}

void LogLoader::onProgressed(quint64 id, int percent)
{
    if (id == mLatest->load())
        emit progressed(percent);
}

void LogLoader::onFinished(quint64 id, const QString &path,
                           const std::shared_ptr<LoadedLog> &log, const QString &reason)
{
    if (id != mLatest->load())
        return;
    mLoading = false;
    if (log)
        emit loaded(log);
    else
        emit failed(path, reason);
}

} // namespace flightlog

#include "LogLoader.moc"
