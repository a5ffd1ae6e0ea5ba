#pragma once
// Brings a flight together (review::load) on a thread of its own: a long
// log and a long recording take a while to read, and the windows' thread,
// which also paces the sticks, must not wait for them. One flight at a
// time: a newer load() abandons the one under way, whose result is then
// dropped.

#include "review/FlightReview.h"

#include <QObject>
#include <QThread>

#include <memory>

namespace review {

class Loader : public QObject {
    Q_OBJECT
public:
    explicit Loader(const Folders &folders, QObject *parent = nullptr);
    // Waits for a load under way to end.
    ~Loader() override;

    void load(const QString &path);
    bool isLoading() const { return mLoading; }

signals:
    // On the caller's thread.
    void loaded(const QString &path, std::shared_ptr<review::Flight> flight);
    void failed(const QString &path, const QString &reason);

private:
    void finished(quint64 id, const QString &path, const std::shared_ptr<Flight> &flight, const QString &reason);

    Folders mFolders;
    QThread mThread;
    QObject *mWorker = nullptr;   // lives on mThread
    quint64 mLatest = 0;
    bool mLoading = false;
};

} // namespace review
