// Start codes are found by scanning for 00 00 01; a four-byte start code
// (00 00 00 01) is the same with one more zero in front, which belongs to
// the unit that follows it.

#include "video/AnnexB.h"

#include <algorithm>

namespace video {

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

namespace {

// Whether the NAL unit whose header is at `header` begins a picture: a
// delimiter, parameter set or SEI, or a slice that starts at macroblock 0
// (first_mb_in_slice is the first Exp-Golomb number of the slice header:
// 0 is written as a single 1 bit, in the byte after the header).
bool nalBeginsPicture(QByteArrayView bytes, qsizetype header)
{
    const int type = bytes[header] & 0x1f;
    if (isSlice(type))
        return header + 1 < bytes.size() && (uchar(bytes[header + 1]) & 0x80);
    return type == kNalSei || type == kNalSps || type == kNalPps || type == kNalAccessUnitDelimiter;
}

// Where the NAL header after a start code at the very front is, or -1.
qsizetype headerAtFront(QByteArrayView bytes)
{
    if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1)
        return 3;
    if (bytes.size() >= 5 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1)
        return 4;
    return -1;
}

} // namespace

bool beginsWithStartCode(QByteArrayView bytes)
{
    return headerAtFront(bytes) >= 0;
}

bool beginsPicture(QByteArrayView bytes)
{
    const qsizetype header = headerAtFront(bytes);
    return header >= 0 && nalBeginsPicture(bytes, header);
}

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
        if (mHasSlice && nalBeginsPicture(mBuffer, code + 3)) {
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
    // The parameter sets at the front, each alone.
    qsizetype at = 0;
    while (at < unit.size()) {
        const qsizetype header = headerAtFront(QByteArrayView(unit).sliced(at));
        const int type = header < 0 ? 0 : unit[at + header] & 0x1f;
        if (type != kNalSps && type != kNalPps)
            break;
        qsizetype next = findStartCode(unit, at + header);
        if (next < 0)
            next = unit.size();
        else if (unit[next - 1] == 0)
            --next;   // the zero of a four-byte start code belongs to the next unit
        if (next - at >= maxBytes)
            break;
        pieces << unit.mid(at, next - at);
        at = next;
    }
    for (; at < unit.size(); at += maxBytes)
        pieces << unit.mid(at, maxBytes);
    return pieces;
}

} // namespace video
