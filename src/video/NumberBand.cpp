/*
 * Draws a picture's count into its top band as a drawbox chain laid out on kPicture, then reads it
 * back: cellX and bandY scale a cell's middle to the sampled picture's size, and read() asks the
 * caller about each pair.
 */
#include "video/NumberBand.h"

#include <QStringList>

namespace video::numberband {

QString filter()
{
    QStringList boxes{QStringLiteral("drawbox=x=0:y=0:w=%1:h=%2:color=black:t=fill").arg(kPicture.width()).arg(kBandPx)};
    for (int bit = 0; bit < kBits; ++bit) {
        // Picture n sets a bit when floor(n / 2^bit) is odd: for n = 5 and bit 2 this gives 1, so
        // cell 2 is white and cell 12 black.
        const QString on = QStringLiteral("eq(mod(floor(n/%1),2),%2)").arg(1 << bit);
        // The bit's cell is white when it is set, its complement's when not.
        for (int complement = 0; complement < 2; ++complement)
            boxes << QStringLiteral("drawbox=x=%1:y=8:w=%2:h=%3:color=white:t=fill:enable='%4'")
                         .arg((bit + complement * kBits) * kCellPx + 6)
                         .arg(kCellPx - 12)
                         .arg(kBandPx - 16)
                         .arg(on.arg(complement ? 0 : 1));
    }
    return boxes.join(u',');
}

int cellX(int bit, bool complement, int width)
{
    return ((bit + (complement ? kBits : 0)) * kCellPx + kCellPx / 2) * width / kPicture.width();
}

int bandY(int height)
{
    return kBandPx / 2 * height / kPicture.height();
}

std::optional<int> read(const std::function<bool(int bit, bool complement)> &white)
{
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const bool set = white(bit, false);
        if (set == white(bit, true))
            return std::nullopt;
        number |= int(set) << bit;
    }
    return number;
}

} // namespace video::numberband
