#include "record/Recovery.h"

#include "common/Platform.h"
#include "record/FlightPlanFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    const QString stem = info.completeBaseName() + u' '
                         + writtenAt.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(n);
        const QString target = info.dir().filePath(name + u'.' + info.suffix());
        if (QFileInfo::exists(target))
            continue;
        return QFile::rename(path, target) ? target : QString();
    }
    return {};
}

RecoveryKeeper::RecoveryKeeper(const QString &path, Forms forms, QObject *parent)
    : QObject(parent), mPath(path), mForms(std::move(forms))
{
    mTimer.setInterval(kRecoveryIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, &RecoveryKeeper::writeNow);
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
    if (!mPath.isEmpty())
        QFile::remove(mPath);
}

void RecoveryKeeper::writeNow()
{
    if (!mUnsaved || !mChangedSinceWrite || mPath.isEmpty())
        return;
    const std::array<QString, flightplan::kForms> texts = mForms();
    mChangedSinceWrite = false;
    if (std::all_of(texts.begin(), texts.end(), [](const QString &t) { return t.isEmpty(); })) {
        remove();   // nothing to lose
        return;
    }
    // Written beside the old file and put in its place only when whole:
    // a crash during the write leaves the last recovery file as it was.
    const QByteArray bytes = flightplan::build(texts);
    QSaveFile file(mPath);
    const bool written = QDir().mkpath(QFileInfo(mPath).absolutePath()) && file.open(QIODevice::WriteOnly)
                         && file.write(bytes) == bytes.size() && file.commit();
    if (written) {
        mToldFailure = false;
        return;
    }
    // Tried again at the next period.
    mChangedSinceWrite = true;
    if (!std::exchange(mToldFailure, true)) {
        emit failed(QStringLiteral("The unsaved recording could not be kept in \"%1\" (%2): save it "
                                   "with File > Save.")
                        .arg(QDir::toNativeSeparators(mPath), file.errorString()));
    }
}

} // namespace record
