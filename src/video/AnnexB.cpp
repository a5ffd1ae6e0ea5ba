// Start codes are found by scanning for 00 00 01; a four-byte start code
// (00 00 00 01) is the same with one more zero in front, which belongs to
// the unit that follows it.

#include "video/AnnexB.h"

#include <algorithm>

namespace video {

namespace {

// The position of the next three-byte start code at or after `from`, or -1.
qsizetype findStartCode(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype i = from; i + 2 < bytes.size(); ++i) {
        if (uchar(bytes[i + 2]) > 1) {
            i += 2;   // neither of the next two bytes can begin a start code
            continue;
        }
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            return i;
    }
    return -1;
}

bool isSlice(int type)
{
    return type == kNalSlice || type == kNalIdrSlice;
}

} // namespace

QList<QByteArray> AccessUnitSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> units;
    mBuffer.append(bytes);
    for (;;) {
        const qsizetype code = findStartCode(mBuffer, mScanned);
        // The NAL header and the byte after it (a slice's first macroblock
        // number begins there) must have arrived before deciding.
        if (code < 0 || code + 4 >= mBuffer.size()) {
            mScanned = code < 0 ? qMax<qsizetype>(0, mBuffer.size() - 2) : code;
            return units;
        }
        const int type = mBuffer[code + 3] & 0x1f;
        // first_mb_in_slice is the first Exp-Golomb number of the slice
        // header: 0 is written as a single 1 bit.
        const bool firstSlice = isSlice(type) && (uchar(mBuffer[code + 4]) & 0x80);
        const bool startsPicture = firstSlice || type == kNalSei || type == kNalSps
                                   || type == kNalPps || type == kNalAccessUnitDelimiter;
        if (startsPicture && mHasSlice) {
            const qsizetype end = (code > 0 && mBuffer[code - 1] == 0) ? code - 1 : code;
            units << mBuffer.left(end);
            mBuffer.remove(0, end);
            mHasSlice = false;
            mScanned = code - end;   // the start code again, now near the front
            continue;
        }
        if (isSlice(type))
            mHasSlice = true;
        mScanned = code + 3;
    }
}

QByteArray AccessUnitSplitter::finish()
{
    QByteArray rest;
    rest.swap(mBuffer);
    mScanned = 0;
    mHasSlice = false;
    return rest;
}

QList<int> nalTypes(QByteArrayView unit)
{
    QList<int> types;
    qsizetype code = findStartCode(unit, 0);
    while (code >= 0 && code + 3 < unit.size()) {
        types << (unit[code + 3] & 0x1f);
        code = findStartCode(unit, code + 3);
    }
    return types;
}

bool isKeyUnit(QByteArrayView unit)
{
    const QList<int> types = nalTypes(unit);
    if (types.contains(kNalIdrSlice))
        return true;
    const qsizetype firstSlice = std::find_if(types.cbegin(), types.cend(), isSlice) - types.cbegin();
    const QList<int> before = types.first(firstSlice);
    return firstSlice < types.size() && before.contains(kNalSps) && before.contains(kNalPps);
}

QList<QByteArray> datagrams(const QByteArray &unit, int maxBytes)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < unit.size(); at += maxBytes)
        pieces << unit.mid(at, maxBytes);
    return pieces;
}

} // namespace video
