#pragma once
// A recording's pictures decoded on a thread of their own, for a cursor
// that moves faster than pictures decode: only the newest request counts,
// and one waiting when a picture is done is decoded next, the ones it
// replaced never. The caller's thread never waits for the file.

#include "video/codec/VideoFile.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QThread>

#include <memory>

namespace video {

class FilePictures : public QObject {
    Q_OBJECT
public:
    explicit FilePictures(QObject *parent = nullptr);
    // Lets a picture under way finish and ends the thread.
    ~FilePictures() override;

    // The recording to decode from (opened on another thread, handed over
    // here); none clears it.
    void setFile(std::shared_ptr<VideoFile> file);
    // The picture at index (of the file's info().timesMs), as large as fits
    // into box; replaces a request not yet begun. pictureReady() follows.
    void request(qsizetype index, QSize box);

signals:
    // On the caller's thread: the picture asked for (null when it could not
    // be decoded), and what it cost.
    void pictureReady(qsizetype index, const QImage &picture);

private:
    void work();

    QThread mThread;
    QObject *mWorker = nullptr;   // lives on mThread
    QMutex mMutex;                // guards what follows
    std::shared_ptr<VideoFile> mFile;
    qsizetype mWanted = -1;       // -1: nothing asked for
    QSize mBox;
    bool mPosted = false;         // work() is on its way
};

} // namespace video
