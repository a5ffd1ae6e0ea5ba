#include "record/Recovery.h"

#include "common/Platform.h"
#include "record/FlightPlanFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace record {

std::optional<Recovered> readRecovery(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QByteArray bytes;
    QString reason;
    if (!::flightplan::readFile(path, &bytes, &reason))
        return std::nullopt;
    // Opening a flight plan file keeps the line end in front of each
    // separator with the form before it; the keeper wrote this file from
    // the forms, so that line end is the separator's, and the forms come
    // back byte for byte without it.
    QStringList texts = flightplan::parse(bytes);
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        if (texts[i].endsWith(platform::kCrLf))
            texts[i].chop(platform::kCrLf.size());
    }
    return Recovered{info.lastModified(), texts};
}

int lineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const int ended = int(text.count(platform::kCrLf));
    return text.endsWith(platform::kCrLf) ? ended : ended + 1;
}

QString setAside(const QString &path, const QDateTime &writtenAt)
{
    const QFileInfo info(path);
    const QString stem = kRecoveryBaseName + u' ' + writtenAt.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(n);
        const QString target = info.dir().filePath(name + u'.' + info.suffix());
        if (QFileInfo::exists(target))
            continue;
        return QFile::rename(path, target) ? target : QString();
    }
    return {};
}

// ---- the files and their locks ------------------------------------------

namespace {

constexpr int kMostFiles = 1000;

QString numberedName(int n)
{
    return QStringLiteral("%1 %2.txt").arg(kRecoveryBaseName).arg(n);
}

} // namespace

RecoveryFile::RecoveryFile(const QString &path) : mPath(path), mLock(path + QStringLiteral(".lock"))
{
    // Held for the program's whole run: only a lock whose process is gone
    // is stale, however old.
    mLock.setStaleLockTime(0);
}

bool RecoveryFile::lock()
{
    return mLock.tryLock(0);
}

std::unique_ptr<RecoveryFile> RecoveryFile::claim(const QString &folder)
{
    const QDir dir(folder);
    if (!QDir().mkpath(folder))
        return nullptr;
    for (int n = 1; n <= kMostFiles; ++n) {
        const QString path = dir.filePath(numberedName(n));
        if (QFileInfo::exists(path))
            continue;   // a running program's, or left behind for the question
        std::unique_ptr<RecoveryFile> file(new RecoveryFile(path));
        // Another program may have claimed and written it meanwhile.
        if (file->lock() && !QFileInfo::exists(path))
            return file;
    }
    return nullptr;
}

std::vector<std::unique_ptr<RecoveryFile>> RecoveryFile::leftBehind(const QString &folder)
{
    static const QRegularExpression kName(
        QStringLiteral("^%1( [0-9]+)?\\.txt$").arg(QRegularExpression::escape(kRecoveryBaseName)));
    std::vector<std::unique_ptr<RecoveryFile>> found;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList({kRecoveryBaseName + QStringLiteral("*.txt")}, QDir::Files)) {
        if (!kName.match(info.fileName()).hasMatch())
            continue;
        std::unique_ptr<RecoveryFile> file(new RecoveryFile(info.filePath()));
        if (file->lock() && QFileInfo::exists(info.filePath()))
            found.push_back(std::move(file));
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return QFileInfo(a->path()).lastModified() > QFileInfo(b->path()).lastModified();
    });
    return found;
}

// ---- the thread's side ----------------------------------------------------

// Lives on the keeper's thread: every write, sync and removal is made
// there, in the order asked.
class RecoveryWriter : public QObject {
    Q_OBJECT
public:
    void write(const QString &path, const QStringList &texts)
    {
        // As a flight plan is saved: written beside the old file, synced,
        // and put in its place only when whole, so that a crash or a kill
        // during the write leaves the last recovery file as it was.
        std::array<QString, flightplan::kForms> forms;
        std::copy_n(texts.begin(), std::min<qsizetype>(texts.size(), flightplan::kForms), forms.begin());
        QString reason = QStringLiteral("its folder could not be made");
        const bool written = QDir().mkpath(QFileInfo(path).absolutePath())
                             && ::flightplan::writeWhole(path, flightplan::build(forms), commit, &reason);
        emit done(written, reason);
    }
    void remove(const QString &path)
    {
        QFile::remove(path);
        emit done(true, QString());
    }

    ::flightplan::CommitStep commit;   // set only through the thread's queue

signals:
    void done(bool written, const QString &reason);
};

// ---- the keeper -------------------------------------------------------------

RecoveryKeeper::RecoveryKeeper(const QString &folder, Forms forms, QObject *parent)
    : QObject(parent), mFolder(folder), mForms(std::move(forms))
{
    mTimer.setInterval(kRecoveryIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, &RecoveryKeeper::writeNow);
    mThread.setObjectName(QStringLiteral("recovery"));
    mWriter = new RecoveryWriter;
    mWriter->moveToThread(&mThread);
    connect(this, &RecoveryKeeper::writeRequested, mWriter, &RecoveryWriter::write);
    connect(this, &RecoveryKeeper::removeRequested, mWriter, &RecoveryWriter::remove);
    connect(mWriter, &RecoveryWriter::done, this, &RecoveryKeeper::done);
    mThread.start();
}

RecoveryKeeper::~RecoveryKeeper()
{
    // What was asked is done first (a clean exit's removal among it): the
    // thread ends after the requests queued before this one.
    QMetaObject::invokeMethod(mWriter, [this] { mThread.quit(); }, Qt::QueuedConnection);
    mThread.wait();
    delete mWriter;
}

void RecoveryKeeper::setCommitStep(::flightplan::CommitStep step)
{
    // Through the thread's queue: in order with the writes, never beside one.
    QMetaObject::invokeMethod(
        mWriter, [writer = mWriter, step = std::move(step)] { writer->commit = step; }, Qt::QueuedConnection);
}

QString RecoveryKeeper::path() const
{
    return mFile ? mFile->path() : QString();
}

void RecoveryKeeper::formsChanged()
{
    mUnsaved = true;
    mChangedSinceWrite = true;
    if (!mTimer.isActive())
        mTimer.start();
}

void RecoveryKeeper::formsSaved()
{
    mUnsaved = false;
    mChangedSinceWrite = false;
    mTimer.stop();
    remove();
}

void RecoveryKeeper::discard()
{
    formsSaved();
}

void RecoveryKeeper::remove()
{
    if (!mFile)
        return;
    ++mPending;
    emit removeRequested(mFile->path(), QPrivateSignal());
}

void RecoveryKeeper::adopt(std::unique_ptr<RecoveryFile> file)
{
    if (!file)
        return;
    if (mFile) {
        remove();
        mGivenUp.push_back(std::move(mFile));
    }
    mFile = std::move(file);
}

void RecoveryKeeper::writeNow()
{
    if (!mUnsaved || !mChangedSinceWrite || mFolder.isEmpty())
        return;
    const std::array<QString, flightplan::kForms> texts = mForms();
    mChangedSinceWrite = false;
    if (std::all_of(texts.begin(), texts.end(), [](const QString &t) { return t.isEmpty(); })) {
        remove();   // nothing to lose
        return;
    }
    // Claimed at the first write: a run that records nothing makes no
    // file, no lock and no folder.
    if (!mFile)
        mFile = RecoveryFile::claim(mFolder);
    if (!mFile) {
        done(false, QStringLiteral("no file of its own could be made there"));
        return;
    }
    ++mPending;
    emit writeRequested(mFile->path(), QStringList(texts.begin(), texts.end()), QPrivateSignal());
}

void RecoveryKeeper::done(bool written, const QString &reason)
{
    if (written) {
        mToldFailure = false;
    } else {
        // Tried again at the next period.
        mChangedSinceWrite = true;
        if (!mTimer.isActive() && mUnsaved)
            mTimer.start();
        if (!std::exchange(mToldFailure, true)) {
            const QString where = mFile ? mFile->path() : mFolder;
            emit failed(QStringLiteral("The unsaved recording could not be kept in \"%1\" (%2): save it "
                                       "with File > Save.")
                            .arg(QDir::toNativeSeparators(where), reason));
        }
    }
    if (mPending > 0 && --mPending > 0)
        return;
    mGivenUp.clear();
    emit settled();
}

} // namespace record

#include "Recovery.moc"
