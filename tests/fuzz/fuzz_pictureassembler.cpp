// The pictures put together from datagram sequences of any sizes, bytes
// and losses. The input is one datagram after another, each a control byte
// and the datagram's bytes:
//
//     control & 0x80      the datagram is lost (its bytes are read, not fed)
//     control & 0x7f:
//       0x00 .. 0x5f      that many bytes (parameter sets, short ends)
//       0x60 .. 0x6f      the size in the next two bytes (little endian,
//                         up to 65535: what a stranger on the port sends)
//       0x70 .. 0x7e      a short datagram, 1 to 15 bytes below full
//       0x7f              a full datagram of 1460 bytes
//
// The last datagram takes what is left when the input ends early. Each
// datagram fed arrives at its own number as its time.
//
// Besides not crashing or leaking: every picture handed out is exactly
// the datagrams of one unbroken run of those fed, never overlapping
// another picture's, ending with the datagram just fed or the one before
// it, stamped with that last datagram's arrival; it begins with a start
// code, holds a slice, says rightly whether it is a key picture, and is
// no larger than the assembler's bound. The picture still open is a run
// after the last one handed out.

#include "FuzzCheck.h"

#include "video/AnnexB.h"
#include "video/PictureAssembler.h"

#include <vector>

namespace {

struct Fed {
    QByteArray bytes;
    qint64 arrival = 0;
};

// The first of the fed datagrams that, up to `last`, make up `bytes`
// exactly, or -1.
qsizetype runStart(const std::vector<Fed> &fed, qsizetype last, const QByteArray &bytes)
{
    qsizetype size = 0;
    for (qsizetype i = last; i >= 0; --i) {
        size += fed[size_t(i)].bytes.size();
        if (size > bytes.size())
            return -1;
        if (size == bytes.size() && !fed[size_t(i)].bytes.isEmpty()) {
            QByteArray run;
            for (qsizetype k = i; k <= last; ++k)
                run += fed[size_t(k)].bytes;
            return run == bytes ? i : -1;
        }
    }
    return -1;
}

// Checks a picture that must end with fed datagram `last`, after `after`
// (the last datagram of the picture before); returns its first datagram.
qsizetype checkPicture(const std::vector<Fed> &fed, qsizetype last, qsizetype after, const video::AccessUnit &unit)
{
    fuzz::check(last > after, "a picture ends after the one before it");
    const qsizetype first = runStart(fed, last, unit.bytes);
    fuzz::check(first > after, "a picture is an unbroken run of the datagrams fed, after the picture before");
    fuzz::check(unit.arrivalUs == fed[size_t(last)].arrival, "stamped with its last datagram's arrival");
    fuzz::check(video::beginsWithStartCode(unit.bytes), "a picture begins with a start code");
    bool slice = false;
    for (int type : video::nalTypes(unit.bytes))
        slice = slice || video::isSlice(type);
    fuzz::check(slice, "a picture holds a slice");
    fuzz::check(unit.key == video::isKeyUnit(unit.bytes), "a key picture is one that decodes on its own");
    fuzz::check(unit.bytes.size() <= video::PictureAssembler::kMaxPictureBytes, "no picture beyond the bound");
    return first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    video::PictureAssembler assembler;
    std::vector<Fed> fed;
    qsizetype lastTaken = -1;   // the last fed datagram of the last picture out
    qint64 arrival = 0;
    qsizetype at = 0;
    while (at < input.size()) {
        const uchar control = uchar(input[at++]);
        const int kind = control & 0x7f;
        qsizetype length = kind;
        if (kind >= 0x60 && kind <= 0x6f) {
            length = at + 1 < input.size() ? uchar(input[at]) | (uchar(input[at + 1]) << 8) : 0;
            at += 2;
        } else if (kind >= 0x70 && kind <= 0x7e) {
            length = video::kDatagramBytes - (0x7f - kind);
        } else if (kind == 0x7f) {
            length = video::kDatagramBytes;
        }
        at = qMin(at, input.size());
        const QByteArray datagram = input.mid(at, length);
        at += datagram.size();
        ++arrival;
        if (control & 0x80)
            continue;
        fed.push_back({datagram, arrival});
        const qsizetype now = qsizetype(fed.size()) - 1;
        const QList<video::AccessUnit> out = assembler.feed(datagram, arrival);
        fuzz::check(out.size() <= 2, "a datagram completes at most two pictures");
        for (qsizetype k = 0; k < out.size(); ++k) {
            // A picture known to have ended only when the next one began
            // ended with the datagram before; two out at once, the first.
            qsizetype last = now;
            if ((out.size() == 2 && k == 0) || (out.size() == 1 && runStart(fed, now, out[k].bytes) <= lastTaken))
                last = now - 1;
            checkPicture(fed, last, lastTaken, out[k]);
            lastTaken = last;
        }
    }
    if (const std::optional<video::AccessUnit> open = assembler.openPicture()) {
        fuzz::check(!fed.empty(), "nothing open before anything was fed");
        const qsizetype now = qsizetype(fed.size()) - 1;
        // Open, it ends with the last datagram that added to it: after
        // which only datagrams that add nothing can have come.
        qsizetype last = now;
        while (last > lastTaken && fed[size_t(last)].bytes.isEmpty())
            --last;
        checkPicture(fed, last, lastTaken, *open);
    }
    return 0;
}
