#include "video/PictureAssembler.h"

#include "video/AnnexB.h"

namespace video {

QList<AccessUnit> PictureAssembler::feed(QByteArrayView datagram, qint64 arrivalUs)
{
    QList<AccessUnit> done;
    const bool last = datagram.size() < kDatagramBytes;
    const bool begins = beginsPicture(datagram);
    if (mSkipping) {
        if (!begins) {
            mSkipping = !last;
            return done;
        }
        mSkipping = false;
    }
    // The open picture ended with the datagram before: its size was an
    // exact multiple of a datagram's, or its short datagram was lost.
    if (begins && mHasSlice)
        done << take();
    if (datagram.isEmpty()) {
        // Bytes of nothing, but a datagram shorter than a full one.
        if (mHasSlice) {
            mLastArrivalUs = arrivalUs;
            done << take();
        }
        return done;
    }
    if (!mHasSlice && !beginsWithStartCode(datagram)) {
        // The middle of a picture whose first datagram was lost.
        discard(last);
        return done;
    }
    mOpen.append(datagram);
    mLastArrivalUs = arrivalUs;
    if (mOpen.size() > kMaxPictureBytes) {
        discard(last);
        return done;
    }
    if (!mHasSlice)
        findSlice();
    // A short datagram of parameter sets waits for its picture.
    if (last && mHasSlice)
        done << take();
    return done;
}

std::optional<AccessUnit> PictureAssembler::openPicture() const
{
    if (!mHasSlice)
        return std::nullopt;
    return AccessUnit{mOpen, mLastArrivalUs, isKeyUnit(mOpen)};
}

AccessUnit PictureAssembler::take()
{
    AccessUnit unit;
    unit.bytes.swap(mOpen);
    unit.arrivalUs = mLastArrivalUs;
    unit.key = isKeyUnit(unit.bytes);
    mHasSlice = false;
    mScanned = 0;
    return unit;
}

void PictureAssembler::discard(bool lastOfPicture)
{
    mOpen.clear();
    mHasSlice = false;
    mScanned = 0;
    mSkipping = !lastOfPicture;
    ++mDiscarded;
}

void PictureAssembler::findSlice()
{
    for (;;) {
        const qsizetype code = findStartCode(mOpen, mScanned);
        if (code < 0) {
            // A start code may straddle two datagrams.
            mScanned = qMax<qsizetype>(0, mOpen.size() - 2);
            return;
        }
        if (code + 3 >= mOpen.size()) {
            mScanned = code;   // its NAL header is still to come
            return;
        }
        if (isSlice(mOpen[code + 3] & 0x1f)) {
            mHasSlice = true;
            return;
        }
        mScanned = code + 3;
    }
}

} // namespace video
