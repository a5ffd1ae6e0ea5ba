#pragma once
// The H.264 byte stream as the drone sends it: NAL units behind start
// codes, one picture's units after another, cut into datagrams. Splitting
// it into pictures (access units) and cutting a picture into datagrams is
// pure byte work, shared by the simulator and the benchmarks; decoding is
// FFmpeg's (video/codec/).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace video {

// The largest datagram the drone sends: a picture's bytes go out in
// datagrams of this size, the last one shorter.
inline constexpr int kDatagramBytes = 1460;

// NAL unit types that matter here.
enum NalType : int {
    kNalSlice = 1,
    kNalIdrSlice = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalAccessUnitDelimiter = 9,
};

// Splits a byte stream, fed in pieces of any size, into access units: a
// unit ends where the next picture's first NAL unit begins (a delimiter,
// parameter set or SEI, or a slice that starts at macroblock 0), so a
// unit is known complete only once the next one has begun.
class AccessUnitSplitter {
public:
    // The units completed by these bytes, in order.
    QList<QByteArray> feed(QByteArrayView bytes);
    // The unit still open at the stream's end (empty when there is none).
    QByteArray finish();

private:
    QByteArray mBuffer;       // the open unit and bytes not yet scanned
    qsizetype mScanned = 0;   // where the search for the next start code resumes
    bool mHasSlice = false;   // the open unit holds a slice already
};

// The position of the next three-byte start code (00 00 01) at or after
// `from`, or -1.
qsizetype findStartCode(QByteArrayView bytes, qsizetype from);

bool isSlice(int nalType);

// Whether the bytes begin with a start code (three bytes or four).
bool beginsWithStartCode(QByteArrayView bytes);
// Whether they begin with the start code of a picture's first NAL unit: a
// delimiter, parameter set or SEI, or a slice that starts at macroblock 0.
bool beginsPicture(QByteArrayView bytes);

// The NAL unit types in a unit, in order.
QList<int> nalTypes(QByteArrayView unit);

// Whether a unit starts a picture that decodes on its own: an IDR slice,
// or sequence and picture parameter sets ahead of its slices.
bool isKeyUnit(QByteArrayView unit);

// The unit cut into datagrams as the drone sends it, in order: the
// parameter sets at its front each in a short datagram of its own, then
// the rest in datagrams of maxBytes, the last one shorter (or full, when
// the rest is an exact multiple of maxBytes).
QList<QByteArray> datagrams(const QByteArray &unit, int maxBytes = kDatagramBytes);

} // namespace video
