/*
 * Converts a decoded frame into an RGB32 QImage through one cached swscale context, scaled to fit
 * the box at the frame's own shape.
 */
#include "video/codec/FrameImage.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace video {

QImage frameImage(const AVFrame *frame, QSize box, SwsContext **scaler)
{
    if (!frame || !frame->data[0])
        return {};
    const QSize own(frame->width, frame->height);
    // At least 1×1, so a tiny box never asks swscale for a zero size; a 1280×720 frame in a
    // 640×640 box becomes 640×360.
    const QSize size = box.isEmpty() ? own : own.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    *scaler = sws_getCachedContext(*scaler, own.width(), own.height(), AVPixelFormat(frame->format), size.width(),
                                   size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    QImage image(size, QImage::Format_RGB32);
    if (!*scaler || image.isNull())
        return {};
    uint8_t *const target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(*scaler, frame->data, frame->linesize, 0, own.height(), target, targetStride);
    return image;
}

} // namespace video
