#pragma once
// The drone's pictures put back together from its datagrams, each handed
// out the moment its last datagram lands.
//
// The drone cuts a picture into datagrams of 1460 bytes, the last one
// shorter: a shorter datagram ends the picture. The parameter sets come
// before a key picture in short datagrams of their own; they are kept and
// handed out at the front of the picture they belong to, as the decoder
// and a recording's header expect them. A picture whose size is an exact
// multiple of 1460 bytes has no shorter datagram: it ends where the next
// picture begins (a datagram that begins with the start code of a
// picture's first NAL unit).
//
// Datagrams carry no numbers, so a loss shows only in what follows it, and
// it costs one picture, never two:
// - a picture that lost a datagram in its middle still goes out at its
//   short datagram, and the decoder conceals what is missing;
// - a picture that lost its short datagram ends where the next begins;
// - a picture that lost its first datagram cannot be decoded: what comes
//   of it is thrown away up to its short datagram (or the next picture's
//   beginning), and counted.
// A picture never holds a byte that did not arrive, and never more than
// kMaxPictureBytes (a stream that never ends a picture is thrown away
// rather than kept).
//
// Pure byte work: no clock (each datagram comes with its arrival time), no
// decoding, no thread of its own.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace video {

// One picture as it arrived, for the decoder and the recorder.
struct AccessUnit {
    QByteArray bytes;       // Annex B: the parameter sets ahead of a key picture, then its NAL units
    qint64 arrivalUs = 0;   // when its last datagram arrived (microseconds on the caller's clock)
    bool key = false;       // decodes on its own (isKeyUnit)
};

class PictureAssembler {
public:
    // Far beyond any picture the drone sends (a key picture is about 35 kB).
    static constexpr qsizetype kMaxPictureBytes = 4 << 20;

    // Takes one datagram that arrived at arrivalUs; returns the pictures it
    // completes, in order: the one it shows to have ended before it, and
    // the one it ends itself.
    QList<AccessUnit> feed(QByteArrayView datagram, qint64 arrivalUs);

    // The picture being put together, whole or cut short, when it holds a
    // slice: what a recording that ends now keeps of it. It stays open.
    std::optional<AccessUnit> openPicture() const;

    // Pictures thrown away since construction: begun without their first
    // datagram, or larger than kMaxPictureBytes.
    qint64 discarded() const { return mDiscarded; }

private:
    AccessUnit take();
    void discard(bool lastOfPicture);
    void findSlice();

    QByteArray mOpen;          // the picture being put together
    qint64 mLastArrivalUs = 0; // of its last datagram so far
    bool mHasSlice = false;    // it holds a slice (not only parameter sets)
    qsizetype mScanned = 0;    // where the search for its first slice resumes
    bool mSkipping = false;    // throwing a picture away until its end
    qint64 mDiscarded = 0;
};

} // namespace video
