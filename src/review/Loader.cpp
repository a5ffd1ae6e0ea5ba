/*
 * Runs review::load on a worker object moved onto a thread the Loader owns, and hands the result
 * back as a queued call to finished on the Loader's own thread. Each load() takes a new id, and
 * finished drops any result whose id is no longer mLatest, so only the newest load emits loaded or
 * failed and clears mLoading. Earlier loads are not stopped: they run to their end, one after
 * another, on the worker.
 */
#include "review/Loader.h"

#include <QMetaObject>

namespace review {

Loader::Loader(const Folders &folders, QObject *parent) : QObject(parent), mFolders(folders)
{
    // Registered so the shared_ptr can be carried by queued signal connections to the loaded
    // signal.
    qRegisterMetaType<std::shared_ptr<review::Flight>>();
    mThread.setObjectName(QStringLiteral("review loading"));
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
    mThread.start();
}

Loader::~Loader()
{
    mThread.quit();
    mThread.wait();
}

void Loader::load(const QString &path)
{
    const quint64 id = ++mLatest;
    mLoading = true;
    const Folders folders = mFolders;
    // The loader outlives the work: its destructor waits for the thread.
    QMetaObject::invokeMethod(mWorker, [this, id, path, folders] {
        QString reason;
        std::shared_ptr<Flight> flight = review::load(path, folders, &reason);
        QMetaObject::invokeMethod(
            this, [this, id, path, flight, reason] { finished(id, path, flight, reason); }, Qt::QueuedConnection);
    });
}

void Loader::finished(quint64 id, const QString &path, const std::shared_ptr<Flight> &flight, const QString &reason)
{
    if (id != mLatest)
        return;   // abandoned for a newer one
    mLoading = false;
    if (flight)
        emit loaded(path, flight);
    else
        emit failed(path, reason);
}

} // namespace review
