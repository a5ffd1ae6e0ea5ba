/*
 * Loads a recording's pictures on a thread of its own. request() stores the newest index and box
 * under the mutex, and only posts work() to the worker object when no call is already on its way.
 * work() takes the request, clearing it, and decodes outside the lock so that new requests can
 * replace the pending one meanwhile. It emits the result and loops until nothing is wanted or
 * there is no file, and only then clears mPosted.
 */
#include "video/codec/FilePictures.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace video {

FilePictures::FilePictures(QObject *parent) : QObject(parent)
{
    mThread.setObjectName(QStringLiteral("file pictures"));
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
    mThread.start();
}

FilePictures::~FilePictures()
{
    {
        QMutexLocker lock(&mMutex);
        // With nothing wanted, a work() loop still running ends after its current picture, so
        // wait() does not sit through a queue of pictures.
        mWanted = -1;
    }
    mThread.quit();
    mThread.wait();
}

void FilePictures::setFile(std::shared_ptr<VideoFile> file)
{
    QMutexLocker lock(&mMutex);
    mFile = std::move(file);
    mWanted = -1;
}

void FilePictures::request(qsizetype index, QSize box)
{
    QMutexLocker lock(&mMutex);
    mWanted = index;
    mBox = box;
    if (mPosted)
        return;
    mPosted = true;
    QMetaObject::invokeMethod(mWorker, [this] { work(); });
}

void FilePictures::work()
{
    // Runs on mThread, until no request waits.
    while (true) {
        std::shared_ptr<VideoFile> file;
        qsizetype index = -1;
        QSize box;
        {
            QMutexLocker lock(&mMutex);
            if (mWanted < 0 || !mFile) {
                mPosted = false;
                return;
            }
            file = mFile;
            index = std::exchange(mWanted, -1);
            box = mBox;
        }
        const QImage picture = file->picture(index, box);
        emit pictureReady(index, picture);
    }
}

} // namespace video
