// The Record & Play window's side of the recorder.

#include "ui/recplay/RecWin.h"

#include "link/CommandPath.h"

#include <QDateTime>
#include <QDir>

void RecWin::CreateIJList(const QString &c, const QString &a)
{
    // A "takeoff" starts the forms anew: the flight they hold is kept
    // first, and the new one is named by this moment.
    const bool takeoff = c.compare(QLatin1String("takeoff"), Qt::CaseInsensitive) == 0;
    if (takeoff)
        keepFlight();
    const bool wasRecording = mRecorder->mIsRec;
    mRecorder->CreateIJList(c, a);
    if (takeoff)
        mArchive.began(QDateTime::currentDateTime());
    else if (wasRecording && !mRecorder->mIsRec)
        keepFlight();   // the recording ended
    emit handedOver(c, a);
}

void RecWin::keepFlight()
{
    QString written, reason;
    if (!mArchive.keep(formTexts(), &written, &reason))
        mPath.note(QStringLiteral("The flight could not be kept in the folder \"%1\" (%2): save it with File > Save.")
                       .arg(QDir::toNativeSeparators(mArchive.folder()), reason));
}
