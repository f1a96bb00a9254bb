/*
 * Fills a shape on an output device. A shape that is a rectangle goes straight to FillRect. Any
 * other shape is turned into a span list, which is built once and cached, cut to the page, and
 * sent row by row as horizontal runs between BeginSpans and EndSpans.
 */
#include "engine/render/raster/gdi_shape.h"

#include "engine/render/raster/output_device.h"

namespace vistrel {

GdiShape::~GdiShape() = default;

std::unique_ptr<SpanList> GdiShape::buildSpanList(Shape& shape, int rule, int mask) {
    auto list = std::make_unique<SpanList>(rule);
    if (!list)
        return nullptr;
    list->setMask(mask);
    for (const auto& path : shape.paths()) {
        const auto& pts = path->points();
        // Open paths are closed in place, so the shape itself changes. An empty path is added as
        // it is.
        if (!pts.empty() && pts.back().kind != PathPoint::Close)
            path->ClosePath();
        list->AddPath(*path);
    }
    list->Finish();
    return list;
}

SpanList* GdiShape::Edges(int mask) {
    // The list is built on the first call only. Later calls get the cached list whatever mask they
    // pass.
    if (!spans_)
        spans_ = buildSpanList(*this, fillRule_, mask);
    return spans_.get();
}

bool GdiShape::FillShape(IntPoint offset, OutputDevice& device) {
    if (IsRectangle()) {
        IntPoint mn, mx;
        BoundingBox(mn, mx);
        device.FillRect(IntRect(mn, mx - mn));
        return true;
    }
    SpanList* list = Edges(3);
    if (!list)
        return false;
    const IntPoint page = device.GetPageSize();
    list->Limit(IntPoint(0, 0), page);
    device.BeginSpans();
    if (!list->empty()) {
        for (std::int32_t y = list->minY(); y <= list->maxY(); ++y) {
            const std::span<const std::int32_t> row = list->SpanRow(y);
            const std::int32_t dy = clampCoord(std::int64_t(y) + offset.y);
            // A row holds start/end x pairs, and an odd last entry is skipped. For example,
            // {2,5,9,12} gives a run of 3 at x=2 and one of 3 at x=9. Only y is shifted by the
            // offset.
            for (std::size_t i = 0; i + 1 < row.size(); i += 2) {
                device.MoveTo(IntPoint(row[i], dy));
                device.HorizontalRun(row[i + 1] - row[i]);
            }
        }
    }
    device.EndSpans();
    return true;
}

}  // namespace vistrel
