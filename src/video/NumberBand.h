#pragma once
// A picture's number drawn into the picture as a band of cells at its
// top, for the tests and benchmarks that must tell which picture shows:
// ten bits, each a white cell where it is set beside its complement's cell
// (so a half-drawn picture or no picture reads as none), drawn by ffmpeg's
// drawbox filter from the picture's own count. Numbers run 0 to 1023 and
// then again from 0.

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace video::numberband {

inline constexpr int kBits = 10;
inline constexpr int kCellPx = 48;            // one cell, in the picture
inline constexpr int kBandPx = 96;            // the band at the top
inline constexpr QSize kPicture(960, 720);    // the picture the band is laid out for

// The filter that draws the band into each picture of a stream of
// kPicture's size.
QString filter();

// The middle of a bit's cell (or its complement's) across a picture
// `width` wide, and the band's middle down one `height` high.
int cellX(int bit, bool complement, int width);
int bandY(int height);

// The number the cells show, each read by `white`; none when a cell and
// its complement agree.
std::optional<int> read(const std::function<bool(int bit, bool complement)> &white);

} // namespace video::numberband
