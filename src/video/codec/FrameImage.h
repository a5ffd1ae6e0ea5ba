#pragma once
// A decoded FFmpeg picture in 32-bit RGB, for the screen or a file.

#include <QImage>
#include <QSize>

struct AVFrame;
struct SwsContext;

namespace video {

// The picture as large as fits into `box` at its own shape (its own size
// for an empty box); null for an empty frame. *scaler is the conversion
// kept between calls (made, or replaced when the sizes change; freed by
// the caller with sws_freeContext).
QImage frameImage(const AVFrame *frame, QSize box, SwsContext **scaler);

} // namespace video
