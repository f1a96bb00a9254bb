#include "engine/render/raster/gdi_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/gdi_shape.h"
#include "engine/render/raster/image_view.h"
#include "engine/render/raster/raster_settings.h"
#include "engine/render/raster/shade_bitmap.h"

namespace vistrel {

namespace {

// The pixel a fractional position along a run falls in (halves up).
std::int64_t pixelAt(double v) {
    return std::int64_t(std::floor(v + 0.5));
}

// The length of [from, to) within [0, size).
std::int64_t overlap(std::int64_t from, std::int64_t to, std::int64_t size) {
    return std::max<std::int64_t>(0, std::min(to, size) - std::max<std::int64_t>(from, 0));
}

// Visits the pieces [a, b) of row y within [x0, x1) that the clip (with
// every older clip of its chain) shows, left to right.
template <class F>
void eachShownPiece(SpanList& clip, std::int64_t y, std::int64_t x0, std::int64_t x1, F&& f) {
    if (y < clip.minY() || y > clip.maxY())
        return;
    const std::span<const std::int32_t> spans = clip.SpanRow(std::int32_t(y));
    // The first span that ends after x0.
    std::size_t i =
        std::size_t(std::upper_bound(spans.begin(), spans.end(), x0) - spans.begin()) &
        ~std::size_t(1);
    for (; i + 1 < spans.size() && spans[i] < x1; i += 2) {
        const std::int64_t a = std::max<std::int64_t>(x0, spans[i]);
        const std::int64_t b = std::min<std::int64_t>(x1, spans[i + 1]);
        if (a < b)
            f(a, b);
    }
}

// Sets the pixels of row y in [x0, x0 + w) that the clip hides (row holds
// the pixel at x0 first) to `hidden`; true when it shows any.
template <class T>
bool hideUnshown(SpanList& clip, std::int64_t y, std::int64_t x0, int w, T* row, T hidden) {
    std::int64_t at = x0;
    bool shown = false;
    eachShownPiece(clip, y, x0, x0 + w, [&](std::int64_t a, std::int64_t b) {
        std::fill(row + (at - x0), row + (a - x0), hidden);
        at = b;
        shown = true;
    });
    std::fill(row + (at - x0), row + w, hidden);
    return shown;
}

}  // namespace

GdiDevice::GdiDevice(win::HDC deviceContext, IntPoint pageSize) {
    dc_ = deviceContext;
    deviceHandle_ = deviceContext.value;
    attached_ = true;
    pageSize_ = pageSize;
    bitsPerPixel_ = win::GetDeviceCaps(deviceContext, win::BITSPIXEL);
    resetDash();
    clipMode_ = readRasterInt(settings::Quality, settings::GDCClipMode, 0);
}

GdiDevice::~GdiDevice() {
    WidenClipRegion();
    mask_.free();
    ink_.free();
    freeSpanClip(nullptr);
    spanStack_.clear();
}

void GdiDevice::freeSpanClip(SpanList* until) {
    while (spanClip_ && spanClip_ != until) {
        SpanList* next = spanClip_->next();
        delete spanClip_;
        spanClip_ = next;
    }
}

bool GdiDevice::Attach(win::HDC deviceContext, IntPoint pageSize) {
    if (!DcDevice::Attach(deviceContext, pageSize))
        return false;
    bitsPerPixel_ = win::GetDeviceCaps(deviceContext, win::BITSPIXEL);
    resetDash();
    spanDrawing_ = false;
    return true;
}

std::unique_ptr<Shape> GdiDevice::NewShape() {
    return std::make_unique<GdiShape>();
}

std::unique_ptr<CoverageBitmap> GdiDevice::NewCoverageBitmap(int width, int height) {
    return DcDevice::NewCoverageBitmap(width, height);
}

int GdiDevice::penWidth() const {
    // A pen wider than the page covers it already.
    const double widest = 2.0 * std::max(pageSize_.x, pageSize_.y) + 2.0;
    const int width = roundCoord(std::min(GetLineWidth(), widest));
    return std::max(width, 1);
}

win::DashPattern GdiDevice::penDash() const {
    return lineStyle_.cap == 1 || lineStyle_.cap == 2 ? lineStyle_.dash.withCaps() : lineStyle_.dash;
}

win::HPEN GdiDevice::geometricPen(std::uint32_t color) const {
    win::DWORD style = win::PS_GEOMETRIC;
    switch (lineStyle_.cap) {
        case 1:
            style |= win::PS_ENDCAP_ROUND;
            break;
        case 2:
            style |= win::PS_ENDCAP_SQUARE;
            break;
        default:
            style |= win::PS_ENDCAP_FLAT;
            break;
    }
    switch (lineStyle_.join) {
        case 1:
            style |= win::PS_JOIN_ROUND;
            break;
        case 2:
            style |= win::PS_JOIN_BEVEL;
            break;
        default:
            style |= win::PS_JOIN_MITER;
            break;
    }
    const win::LOGBRUSH brush{win::BS_SOLID, color, 0};
    if (!penDash().solid()) {
        const double widest = 2.0 * std::max(pageSize_.x, pageSize_.y) + 2.0;
        return win::ExtCreateDashedPen(style | win::PS_USERSTYLE,
                                       std::max(std::min(GetLineWidth(), widest), 1.0), &brush,
                                       penDash());
    }
    return win::ExtCreatePen(style, win::DWORD(penWidth()), &brush, 0, nullptr);
}

namespace {

// The miter limit of a pen: the line style's, or the usual 10 when it is
// below 1 (not set).
float penMiterLimit(double limit) {
    return limit >= 1.0 ? float(std::min(limit, 1e6)) : 10.0f;
}

}  // namespace

bool GdiDevice::SelectStrokePen() {
    // Paths wider than a pixel are stroked with a geometric pen; single
    // lines and one-pixel paths with the plain pen, run by run.
    const bool geometric = stroking_ && penWidth() >= 2;
    if (!penDirty_ && geometric == geometricPen_) {
        if (geometric && miterDirty_ && dc_) {
            win::SetMiterLimit(dc_, penMiterLimit(GetMiterLimit()), nullptr);
            miterDirty_ = false;
        }
        return true;
    }
    if (!dc_)
        return false;
    ReleasePen();
    geometricPen_ = false;
    win::HPEN pen = geometric ? geometricPen(strokeColor_)
                              : win::CreatePen(win::PS_SOLID, penWidth(), strokeColor_);
    if (!pen)
        return false;
    SelectOwnPen(pen);
    if (geometric) {
        win::SetMiterLimit(dc_, penMiterLimit(GetMiterLimit()), nullptr);
        miterDirty_ = false;
    }
    geometricPen_ = geometric;
    penWidth_ = penWidth();
    penDirty_ = false;
    return true;
}

bool GdiDevice::BeginStroke() {
    if (!dc_ || spanDrawing_)
        return false;
    stroking_ = true;
    if (!SelectStrokePen() || !geometricPen_) {
        stroking_ = false;
        return false;
    }
    figure_.clear();
    return true;
}

void GdiDevice::CloseFigure() {
    if (stroking_)
        strokeFigure(true);
}

void GdiDevice::EndStroke() {
    if (!stroking_)
        return;
    strokeFigure(false);
    stroking_ = false;
}

bool GdiDevice::LineBy(IntPoint delta) {
    if (!stroking_)
        return OutputDevice::LineBy(delta);
    const IntPoint end = currentPoint_ + delta;
    if (figure_.empty())
        figure_.push_back(win::POINT{currentPoint_.x, currentPoint_.y});
    figure_.push_back(win::POINT{end.x, end.y});
    SetCurrentPoint(end);
    return true;
}

void GdiDevice::strokeOn(win::HDC dc, IntPoint origin, bool closed) {
    std::vector<win::POINT> shifted(figure_.size());
    for (std::size_t i = 0; i < figure_.size(); ++i) {
        shifted[i] = win::POINT{clampCoord(std::int64_t(figure_[i].x) - origin.x),
                                clampCoord(std::int64_t(figure_[i].y) - origin.y)};
    }
    win::BeginPath(dc);
    win::MoveToEx(dc, shifted[0].x, shifted[0].y, nullptr);
    win::PolylineTo(dc, shifted.data() + 1, win::DWORD(shifted.size() - 1));
    if (closed)
        win::CloseFigure(dc);
    win::EndPath(dc);
    win::SetStrokeMeter(dc, &GdiDevice::chargeSpan, this);
    win::StrokePath(dc);
    win::SetStrokeMeter(dc, nullptr, nullptr);
}

win::BOOL GdiDevice::chargeSpan(void* device, win::DWORD pixels) {
    return static_cast<GdiDevice*>(device)->chargeWork(WorkMeter::paintWork(1, pixels));
}

void GdiDevice::chargeClipRows(void* device, std::uint64_t rows, std::uint64_t crossings) {
    static_cast<GdiDevice*>(device)->chargeWork(WorkMeter::clipWork(rows, crossings));
}

void GdiDevice::strokeFigure(bool closed) {
    // A lone move draws nothing. The pen charges every span it paints to the
    // page's work, and stops once it is spent; the dash walk is charged
    // first, and under a span clip the part of the page the mask is read
    // over.
    if (figure_.size() >= 2 && clipState_ != 0 && chargeDashWalk()) {
        if (clipState_ < 0) {
            strokeOn(dc_, IntPoint(1, 1), closed);
        } else if (chargeFigure()) {
            strokeThroughSpanClip(closed);
        }
    }
    figure_.clear();
}

namespace {

// The rows of an 8-bit DIB section are 4-byte aligned.
std::size_t maskStride(int width) {
    return (std::size_t(width) + 3) & ~std::size_t(3);
}

}  // namespace

bool GdiDevice::MemoryDib::make(win::HDC like, const win::BITMAPINFO* info, int w, int h) {
    void* pixels = nullptr;
    bitmap = win::CreateDIBSection(nullptr, info, win::DIB_RGB_COLORS, &pixels, nullptr, 0);
    dc = bitmap && pixels ? win::CreateCompatibleDC(like) : win::HDC();
    if (!dc) {
        free();
        return false;
    }
    old = win::SelectObject(dc, bitmap);
    bits = static_cast<std::uint8_t*>(pixels);
    width = w;
    height = h;
    return true;
}

void GdiDevice::MemoryDib::free() {
    if (dc) {
        win::SelectObject(dc, old);
        win::DeleteDC(dc);
    }
    if (bitmap)
        win::DeleteObject(bitmap);
    dc = nullptr;
    bitmap = nullptr;
    bits = nullptr;
    width = height = 0;
}

bool GdiDevice::maskFor(int w, int h) {
    if (mask_.bitmap && w <= mask_.width && h <= mask_.height)
        return true;
    mask_.free();
    const int mw = std::max(w, mask_.width), mh = std::max(h, mask_.height);
    struct {
        win::BITMAPINFOHEADER header;
        win::RGBQUAD colors[2];
    } info{};
    info.header = {sizeof(win::BITMAPINFOHEADER), mw, -mh, 1, 8, win::BI_RGB, 0, 0, 0, 2, 0};
    info.colors[0] = {0, 0, 0, 0};  // ink
    info.colors[1] = {255, 255, 255, 0};
    if (!mask_.make(dc_, reinterpret_cast<const win::BITMAPINFO*>(&info), mw, mh))
        return false;
    std::memset(mask_.bits, 1, maskStride(mw) * std::size_t(mh));
    return true;
}

bool GdiDevice::inkFor(int w, int h) {
    if (ink_.bitmap && w <= ink_.width && h <= ink_.height)
        return true;
    // Made for the glyph sizes of text at once, grown by half at least.
    const int iw = std::max({w, ink_.width + ink_.width / 2, 64});
    const int ih = std::max({h, ink_.height + ink_.height / 2, 64});
    ink_.free();
    win::BITMAPINFO info{};
    info.bmiHeader = {sizeof(win::BITMAPINFOHEADER), iw, -ih, 1, 32, win::BI_RGB, 0, 0, 0, 0, 0};
    return ink_.make(dc_, &info, iw, ih);
}

std::int64_t GdiDevice::figureReach() const {
    // The outline reaches at most half the width past the points (square
    // caps 1.5 times that), or the miter limit times that at a miter join.
    const double miter = lineStyle_.join == 1 || lineStyle_.join == 2
                             ? 1.5
                             : std::max<double>(penMiterLimit(GetMiterLimit()), 1.5);
    const double reach = penWidth() / 2.0 * miter + 2;
    return std::int64_t(std::min(reach, 1e12));
}

void GdiDevice::figureBox(std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                          std::int64_t& y1) const {
    x0 = y0 = INT64_MAX;
    x1 = y1 = INT64_MIN;
    for (const win::POINT& p : figure_) {
        x0 = std::min<std::int64_t>(x0, p.x);
        y0 = std::min<std::int64_t>(y0, p.y);
        x1 = std::max<std::int64_t>(x1, p.x);
        y1 = std::max<std::int64_t>(y1, p.y);
    }
}

bool GdiDevice::chargeFigure() {
    std::int64_t x0, y0, x1, y1;
    figureBox(x0, y0, x1, y1);
    const std::int64_t r = figureReach();
    const std::int64_t rows = overlap(y0 - r, y1 + r + 1, pageSize_.y);
    return chargeWork(WorkMeter::paintWork(
        std::uint64_t(rows), std::uint64_t(rows * overlap(x0 - r, x1 + r + 1, pageSize_.x))));
}

bool GdiDevice::chargeDashWalk() {
    const win::DashPattern dash = penDash();
    if (dash.solid())
        return chargeWork(0);
    const double period = dash.period();
    // The walk passes over whole periods far from the page at once; near it
    // each entry is a step. A segment is walked entry by entry at most over
    // the page's diagonal and the pen's reach on either side.
    const double near = std::hypot(double(pageSize_.x), double(pageSize_.y)) +
                        4.0 * double(figureReach()) + 2.0 * period;
    double steps = 0;
    for (std::size_t i = 1; i < figure_.size(); ++i) {
        const double len = std::hypot(double(figure_[i].x) - figure_[i - 1].x,
                                      double(figure_[i].y) - figure_[i - 1].y);
        steps += std::min(len, near) / period * double(dash.lengths().size()) + 1;
    }
    const double units = steps * double(WorkMeter::kDashStepWork);
    return chargeWork(units < double(WorkMeter::kBudget) ? std::uint64_t(units)
                                                         : WorkMeter::kBudget);
}

void GdiDevice::strokeThroughSpanClip(bool closed) {
    // Only the part of the page the clip may show is drawn, whatever the
    // outline's reach.
    std::int64_t x0, y0, x1, y1;
    figureBox(x0, y0, x1, y1);
    const std::int64_t r = figureReach();
    x0 = std::max<std::int64_t>({x0 - r, 0, spanClip_->minX()});
    y0 = std::max<std::int64_t>({y0 - r, 0, spanClip_->minY()});
    x1 = std::min<std::int64_t>({x1 + r + 1, pageSize_.x, std::int64_t(spanClip_->maxX()) + 1});
    y1 = std::min<std::int64_t>({y1 + r + 1, pageSize_.y, std::int64_t(spanClip_->maxY()) + 1});
    if (x0 >= x1 || y0 >= y1)
        return;
    // The mask is kept from figure to figure, blank (1) where no figure
    // draws; a figure is drawn within its top left w x h pixels, its ink
    // (0) found a row at a time and blanked again as it is read.
    const int w = int(x1 - x0), h = int(y1 - y0);
    if (!maskFor(w, h))
        return;
    win::HPEN ink = geometricPen(0);
    win::HPEN runs = ink ? win::CreatePen(win::PS_SOLID, 1, strokeColor_) : win::HPEN();
    if (runs) {
        win::IntersectClipRect(mask_.dc, 0, 0, w, h);
        const win::HGDIOBJ oldInk = win::SelectObject(mask_.dc, ink);
        win::SetMiterLimit(mask_.dc, penMiterLimit(GetMiterLimit()), nullptr);
        strokeOn(mask_.dc, IntPoint(std::int32_t(x0) + 1, std::int32_t(y0) + 1), closed);
        win::SelectObject(mask_.dc, oldInk);
        win::SelectClipRgn(mask_.dc, nullptr);
        const std::size_t stride = maskStride(mask_.width);
        std::uint8_t* row = mask_.bits;
        const win::HGDIOBJ stroke = win::SelectObject(dc_, runs);
        for (int y = 0; y < h; ++y, row += stride) {
            std::uint8_t* const end = row + w;
            std::uint8_t* p = row;
            while (void* found = std::memchr(p, 0, std::size_t(end - p))) {
                std::uint8_t* const start = static_cast<std::uint8_t*>(found);
                p = start;
                while (p < end && *p == 0)
                    ++p;
                clippedPiece(IntPoint(std::int32_t(x0 + (start - row)), std::int32_t(y0 + y)),
                             std::int32_t(p - start), true);
                std::memset(start, 1, std::size_t(p - start));
            }
        }
        win::SelectObject(dc_, stroke);
    }
    if (runs)
        win::DeleteObject(runs);
    if (ink)
        win::DeleteObject(ink);
}

bool GdiDevice::BeginSpans() {
    if (!dc_)
        return false;
    ReleasePen();
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, fillColor_);
    if (!pen)
        return false;
    SelectOwnPen(pen);
    penWidth_ = 1;
    resetDash();
    spanDrawing_ = true;
    penDirty_ = true;
    return true;
}

void GdiDevice::EndSpans() {
    if (!dc_)
        return;
    spanDrawing_ = false;
    penDirty_ = true;
}

bool GdiDevice::ClearPage() {
    resetDash();
    spanDrawing_ = false;
    return DcDevice::ClearPage();
}

void GdiDevice::MoveTo(IntPoint p) {
    if (stroking_)
        strokeFigure(false);
    resetDash();
    SetCurrentPoint(p);
}

void GdiDevice::MoveBy(IntPoint delta) {
    if (stroking_)
        strokeFigure(false);
    resetDash();
    OffsetCurrentPoint(delta);
}

void GdiDevice::SetCurrentPoint(IntPoint p) {
    if (dc_)
        currentPoint_ = p;
}

void GdiDevice::OffsetCurrentPoint(IntPoint delta) {
    if (dc_)
        currentPoint_ = currentPoint_ + delta;
}

bool GdiDevice::FillRect(const IntRect& r) {
    if (!dc_ || !UpdateBrush())
        return false;
    if (clipState_ == 0)
        return false;
    if (clipState_ < 0) {
        win::RECT rc{r.x, r.y, clampCoord(std::int64_t(r.x) + r.width),
                     clampCoord(std::int64_t(r.y) + r.height)};
        const std::int64_t rows = overlap(rc.top, rc.bottom, pageSize_.y);
        if (!chargeWork(WorkMeter::paintWork(
                std::uint64_t(rows),
                std::uint64_t(rows * overlap(rc.left, rc.right, pageSize_.x)))))
            return true;
        return win::FillRect(dc_, &rc, brush_) != 0;
    }
    BeginSpans();
    // Rows outside the clip's box have no spans; only the others are walked.
    std::int64_t first = std::max<std::int64_t>(r.y, spanClip_->minY());
    std::int64_t last = std::min<std::int64_t>(std::int64_t(r.y) + r.height - 1, spanClip_->maxY());
    for (std::int64_t y = first; y <= last; ++y) {
        MoveTo(IntPoint(r.x, std::int32_t(y)));
        HorizontalRun(r.width);
    }
    SetCurrentPoint(IntPoint(r.x, clampCoord(std::int64_t(r.y) + std::max(r.height, 0))));
    EndSpans();
    return true;
}

void GdiDevice::polyline(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const win::POINT pts[2] = {{x0, y0}, {x1, y1}};
    win::Polyline(dc_, pts, 2);
}

void GdiDevice::clippedPiece(IntPoint p, std::int64_t len, bool horizontal) {
    if (clipState_ == 0 || len == 0)
        return;
    // The pen covers the piece and half its width around it; what of that
    // lies on the page is charged.
    const std::int64_t along = horizontal ? p.x : p.y, across = horizontal ? p.y : p.x;
    const std::int64_t half = penWidth_ / 2;
    const std::int64_t pixels =
        overlap(std::min(along, along + len) - half, std::max(along, along + len) + half,
                horizontal ? pageSize_.x : pageSize_.y) *
        overlap(across - half, across - half + penWidth_, horizontal ? pageSize_.y : pageSize_.x);
    if (!chargeWork(WorkMeter::paintWork(1, std::uint64_t(pixels))))
        return;
    if (clipState_ < 0) {
        if (horizontal) {
            polyline(p.x, p.y, clampCoord(p.x + len), p.y);
        } else {
            polyline(p.x, p.y, p.x, clampCoord(p.y + len));
        }
        return;
    }
    const std::int64_t origin = horizontal ? p.x : p.y;
    const std::int64_t a = len > 0 ? origin : origin + len;
    const std::int64_t b = len > 0 ? origin + len : origin;
    if (horizontal) {
        const std::span<const std::int32_t> row = spanClip_->SpanRow(p.y);
        // First span that ends after a.
        std::size_t i = std::size_t(std::upper_bound(row.begin(), row.end(), a) - row.begin()) &
                        ~std::size_t(1);
        for (; i + 1 < row.size() && row[i] < b; i += 2) {
            const std::int64_t lo = std::max<std::int64_t>(a, row[i]);
            const std::int64_t hi = std::min<std::int64_t>(b, row[i + 1]);
            if (lo < hi)
                polyline(std::int32_t(lo), p.y, std::int32_t(hi), p.y);
        }
        return;
    }
    // Vertical: pixel by pixel against every clip of the chain; each visible
    // stretch is one line. Only the rows of the newest clip can be visible.
    const std::int64_t from = std::max<std::int64_t>(a, spanClip_->minY());
    const std::int64_t to = std::min<std::int64_t>(b, std::int64_t(spanClip_->maxY()) + 1);
    std::int64_t start = -1;
    for (std::int64_t y = from; y < to; ++y) {
        bool visible = PointVisible(p.x, std::int32_t(y));
        if (visible && start < 0)
            start = y;
        if (!visible && start >= 0) {
            polyline(p.x, std::int32_t(start), p.x, std::int32_t(y));
            start = -1;
        }
    }
    if (start >= 0)
        polyline(p.x, std::int32_t(start), p.x, std::int32_t(to));
}

// Walks n pixels of the dash pattern from the current dash state; the
// pixels of the dashes are drawn from p when draw is set. A dash covers the
// pixels from the one its start rounds to up to the one its end rounds to;
// a dash of no length paints nothing on a thin line. Dashes whose pixels
// meet are drawn as one piece. Whole periods are passed over at once when
// not drawing.
void GdiDevice::walkDash(IntPoint& p, std::int64_t n, int s, bool horizontal, bool draw) {
    if (lineStyle_.dash.solid())
        return;
    if (dashFresh_ || dashWalkChanges_ != dashChanges()) {
        dashFresh_ = false;
        dashWalkChanges_ = dashChanges();
        dashWalk_ = win::DashWalk(lineStyle_.dash);
    }
    auto at = [&](std::int64_t k) {
        return horizontal ? IntPoint(clampCoord(std::int64_t(p.x) + s * k), p.y)
                          : IntPoint(p.x, clampCoord(std::int64_t(p.y) + s * k));
    };
    if (draw) {
        auto paint = [&](std::int64_t from, std::int64_t to) {
            from = std::max<std::int64_t>(from, 0);
            to = std::min(to, n);
            if (from < to)
                clippedPiece(at(from), s * (to - from), horizontal);
        };
        std::int64_t paintFrom = 0, paintTo = 0;  // the piece not drawn yet
        std::uint64_t charged = dashWalk_.steps();
        win::DashPiece dash;
        while (dashWalk_.next(double(n), dash)) {
            if (dash.to > dash.from) {
                const std::int64_t a = pixelAt(dash.from), b = pixelAt(dash.to);
                if (paintFrom < paintTo && a <= paintTo) {
                    paintTo = std::max(paintTo, b);
                } else {
                    paint(paintFrom, paintTo);
                    paintFrom = a;
                    paintTo = b;
                }
            }
            if (dashWalk_.steps() - charged >= 4096) {
                if (!chargeWork((dashWalk_.steps() - charged) * WorkMeter::kDashStepWork))
                    return;
                charged = dashWalk_.steps();
            }
        }
        chargeWork((dashWalk_.steps() - charged) * WorkMeter::kDashStepWork);
        paint(paintFrom, paintTo);
    } else {
        dashWalk_.skip(double(n));
    }
    dashWalk_.rebase(double(n));
    p = at(n);
}

bool GdiDevice::run(int length, bool horizontal) {
    const IntPoint start = currentPoint_;
    const IntPoint end = horizontal ? IntPoint(clampCoord(std::int64_t(start.x) + length), start.y)
                                    : IntPoint(start.x, clampCoord(std::int64_t(start.y) + length));
    if (spanDrawing_ || lineStyle_.dash.solid()) {
        clippedPiece(start, length, horizontal);
    } else {
        // Only the pixels near the page are drawn; the dash state is carried
        // through the rest without walking it pixel by pixel, so the time
        // does not depend on the length of the run. The margin exceeds the
        // reach of the widest pen.
        const std::int64_t margin = 2 * std::int64_t(std::max(pageSize_.x, pageSize_.y)) + 4096;
        const std::int64_t along = horizontal ? start.x : start.y;
        const std::int64_t across = horizontal ? start.y : start.x;
        const std::int64_t alongSize = horizontal ? pageSize_.x : pageSize_.y;
        const std::int64_t acrossSize = horizontal ? pageSize_.y : pageSize_.x;
        const std::int64_t n = std::llabs(std::int64_t(length));
        const int s = length > 0 ? 1 : -1;
        // Pixels k = 0 .. n - 1 lie at along + s k; those within
        // [-margin, size + margin] are drawn.
        std::int64_t first = 0, last = -1;
        if (across >= -margin && across <= acrossSize + margin) {
            const std::int64_t lo = -margin, hi = alongSize + margin;
            if (s > 0) {
                first = std::max<std::int64_t>(0, lo - along);
                last = std::min<std::int64_t>(n - 1, hi - along);
            } else {
                first = std::max<std::int64_t>(0, along - hi);
                last = std::min<std::int64_t>(n - 1, along - lo);
            }
        }
        IntPoint p = start;
        if (first > last) {
            walkDash(p, n, s, horizontal, false);
        } else {
            walkDash(p, first, s, horizontal, false);
            walkDash(p, last - first + 1, s, horizontal, true);
            walkDash(p, n - 1 - last, s, horizontal, false);
        }
    }
    SetCurrentPoint(end);
    return true;
}

bool GdiDevice::HorizontalRun(int length) {
    return run(length, true);
}

bool GdiDevice::VerticalRun(int length) {
    return run(length, false);
}

bool GdiDevice::SetPixel(int x, int y, std::uint32_t color) {
    if (clipState_ == 0)
        return false;
    // Under a span clip only pixels strictly inside the newest clip count,
    // and only when every older clip of the chain covers them too.
    if (clipState_ > 0) {
        if (spanClip_->Classify(x, y) != SpanList::Interior)
            return false;
        for (SpanList* s = spanClip_->next(); s; s = s->next()) {
            if (!s->Covers(x, y))
                return false;
        }
    }
    return win::SetPixel(dc_, x, y, color) != win::CLR_INVALID;
}

bool GdiDevice::CurveBy(IntPoint d1, IntPoint d2, IntPoint d3) {
    const IntPoint P = currentPoint_;
    std::int64_t n = (std::llabs(std::int64_t(d1.x)) + std::llabs(std::int64_t(d1.y)) +
                      std::llabs(std::int64_t(d2.x)) + std::llabs(std::int64_t(d2.y)) +
                      std::llabs(std::int64_t(d3.x)) + std::llabs(std::int64_t(d3.y))) /
                     15;
    n = std::clamp<std::int64_t>(n, 3, 32);
    const std::int64_t N = n * n * n;
    const std::int64_t ax = std::int64_t(d1.x) - 2 * std::int64_t(d2.x) + d3.x;
    const std::int64_t ay = std::int64_t(d1.y) - 2 * std::int64_t(d2.y) + d3.y;
    const std::int64_t bx = 3 * n * (std::int64_t(d2.x) - d1.x),
                       by = 3 * n * (std::int64_t(d2.y) - d1.y);
    const std::int64_t cx = 3 * n * n * d1.x, cy = 3 * n * n * d1.y;
    for (std::int64_t i = 1; i < n; ++i) {
        const std::int64_t x = (((ax * i + bx) * i + cx) * i + N / 2) / N;
        const std::int64_t y = (((ay * i + by) * i + cy) * i + N / 2) / N;
        LineTo(IntPoint(clampCoord(P.x + x), clampCoord(P.y + y)));
    }
    LineTo(P + d1 + d2 + d3);
    return true;
}

int GdiDevice::RectVisible(int x0, int y0, int x1, int y1, bool quick) {
    if (clipState_ < 0)
        return 1;
    if (clipState_ == 0)
        return -1;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    SpanList& s = *spanClip_;
    if (x1 < s.minX() || x0 > s.maxX() || y1 < s.minY() || y0 > s.maxY())
        return -1;
    if (quick)
        return 0;
    int first = -1;  // state of the first row: 0 outside, 1 inside
    auto see = [&](bool inside) {
        if (first < 0)
            first = inside;
        return first == int(inside);
    };
    // Rows beyond the box have no spans: they are outside.
    if (y0 < s.minY() && !see(false))
        return 0;
    const std::int32_t from = std::max(y0, s.minY()), to = std::min(y1, s.maxY());
    for (std::int32_t y = from; y <= to; ++y) {
        const std::span<const std::int32_t> row = s.SpanRow(y);
        const std::size_t count =
            std::size_t(std::upper_bound(row.begin(), row.end(), x0) - row.begin());
        const bool inside = count % 2 == 1;
        if (count < row.size() && row[count] <= x1)
            return 0;
        if (!see(inside))
            return 0;
        if (y == INT32_MAX)
            break;
    }
    if (y1 > s.maxY() && !see(false))
        return 0;
    return first == 1 ? 1 : -1;
}

IntRect GdiDevice::ClipBox() {
    IntRect box = DcDevice::ClipBox();
    if (clipState_ == 0)
        return IntRect();
    if (clipState_ > 0 && box.height > 0) {
        const std::int64_t y0 = std::max<std::int64_t>(box.y, spanClip_->minY());
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(box.y) + box.height,
                                                       std::int64_t(spanClip_->maxY()) + 1);
        if (y1 <= y0)
            return IntRect();
        box.y = std::int32_t(y0);
        box.height = std::int32_t(y1 - y0);
    }
    return box;
}

bool GdiDevice::PointVisible(int x, int y) {
    if (clipState_ < 0)
        return true;
    if (clipState_ == 0)
        return false;
    for (SpanList* s = spanClip_; s; s = s->next()) {
        if (!s->Covers(x, y))
            return false;
    }
    return true;
}

int GdiDevice::NarrowClipRegion(const IntRect& box) {
    // Narrowed already: what is drawn stays within the first box's part.
    if (clipState_ < 0 || !dc_ || widerRegion_)
        return 1;
    if (clipState_ == 0 || !chargeWork(0))
        return -1;
    if (box.width <= 0 || box.height <= 0)
        return 1;
    const std::int64_t x0 = box.x, y0 = box.y;
    const std::int64_t x1 = x0 + box.width, y1 = y0 + box.height;  // exclusive
    const int shown = RectVisible(box.x, box.y, clampCoord(x1 - 1), clampCoord(y1 - 1), false);
    if (shown != 0)
        return shown;
    // The clip's spans within the box, row by row, from the first boundary
    // past the box's left side on; the rectangles of rows with the same
    // spans grow into one band.
    std::vector<win::RECT> rects;
    std::vector<std::int32_t> spans, bandSpans;
    std::size_t bandStart = 0;
    std::uint64_t pieces = 0;
    const std::int64_t from = std::max<std::int64_t>(y0, spanClip_->minY());
    const std::int64_t to = std::min<std::int64_t>(y1 - 1, spanClip_->maxY());
    for (std::int64_t y = from; y <= to; ++y) {
        spans.clear();
        const std::span<const std::int32_t> row = spanClip_->SpanRow(std::int32_t(y));
        std::size_t i = std::size_t(std::upper_bound(row.begin(), row.end(), x0) - row.begin());
        if (i % 2 == 1) {
            // The box's left side lies within a span.
            spans.push_back(std::int32_t(x0));
            spans.push_back(std::int32_t(std::min<std::int64_t>(x1, row[i])));
            ++i;
        }
        for (; i + 1 < row.size() && row[i] < x1; i += 2) {
            spans.push_back(row[i]);
            spans.push_back(std::int32_t(std::min<std::int64_t>(x1, row[i + 1])));
        }
        pieces += std::max<std::size_t>(spans.size() / 2, 1);
        if (!rects.empty() && rects.back().bottom == y && spans == bandSpans) {
            for (std::size_t k = bandStart; k < rects.size(); ++k)
                rects[k].bottom = win::LONG(y + 1);
            continue;
        }
        bandStart = rects.size();
        for (std::size_t k = 0; k + 1 < spans.size(); k += 2)
            rects.push_back(win::RECT{spans[k], win::LONG(y), spans[k + 1], win::LONG(y + 1)});
        bandSpans = spans;
    }
    const std::uint64_t rows = std::uint64_t(std::max<std::int64_t>(to - from + 1, 0));
    const std::int64_t left = std::max<std::int64_t>(x0, spanClip_->minX());
    const std::int64_t right = std::min<std::int64_t>(x1, std::int64_t(spanClip_->maxX()) + 1);
    if (!chargeWork(
            WorkMeter::paintWork(pieces, rows * std::uint64_t(overlap(left, right, pageSize_.x)))))
        return -1;
    if (rects.empty())
        return -1;
    win::HRGN region;
    if (rects.size() == 1) {
        const win::RECT& r = rects[0];
        region = win::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    } else {
        win::RGNDATAHEADER header{sizeof(win::RGNDATAHEADER), win::RDH_RECTANGLES,
                                  win::DWORD(rects.size()),
                                  win::DWORD(rects.size() * sizeof(win::RECT)),
                                  win::RECT{win::LONG(x0), rects.front().top, win::LONG(x1),
                                            rects.back().bottom}};
        std::vector<std::uint8_t> data(sizeof header + rects.size() * sizeof(win::RECT));
        std::memcpy(data.data(), &header, sizeof header);
        std::memcpy(data.data() + sizeof header, rects.data(), rects.size() * sizeof(win::RECT));
        region = win::ExtCreateRegion(nullptr, win::DWORD(data.size()),
                                      reinterpret_cast<const win::RGNDATA*>(data.data()));
    }
    if (!region)
        return 1;
    widerRegion_ = win::CreateRectRgn(0, 0, 0, 0);
    if (!widerRegion_) {
        win::DeleteObject(region);
        return 1;
    }
    hadRegion_ = win::GetClipRgn(dc_, widerRegion_) == 1;
    if (hadRegion_)
        win::CombineRgn(region, region, widerRegion_, win::RGN_AND);
    win::SelectClipRgn(dc_, region);
    win::DeleteObject(region);
    return 0;
}

void GdiDevice::WidenClipRegion() {
    if (!widerRegion_)
        return;
    win::SelectClipRgn(dc_, hadRegion_ ? widerRegion_ : win::HRGN());
    win::DeleteObject(widerRegion_);
    widerRegion_ = win::HRGN();
}

bool GdiDevice::ClipToShape(Shape& shape, int rule) {
    if (!dc_)
        return false;
    const int optim = readRasterInt(settings::Quality, settings::GDCOptimMode, 0);
    if (clipMode_ != 0 && optim != 0 && !shape.IsRectangle()) {
        clipState_ = 1;
        std::unique_ptr<SpanList> list;
        auto* gdiShape = dynamic_cast<GdiShape*>(&shape);
        if (gdiShape && gdiShape->hasSpanList()) {
            list.reset(gdiShape->takeSpanList());
        } else {
            list = GdiShape::buildSpanList(shape, rule, 3);
            if (!list) {
                clipState_ = spanClip_ ? (spanClip_->empty() ? 0 : 1) : -1;
                return false;
            }
        }
        if (!list->Limit(IntPoint(0, 0), pageSize_))
            clipState_ = 0;
        // A clip that covers exactly what the newest one covers changes
        // nothing (a form drawing a form with the same box): it is not laid
        // over it, and the state stays what the newest one gives.
        if (spanClip_ && list->sameCoverage(*spanClip_))
            return true;
        // Its rows are built when first asked for, charged by what they
        // hold, and kept for whatever is drawn under it.
        list->keepRows(&clipRows_);
        list->setNext(spanClip_);
        spanClip_ = list.release();
        return true;
    }
    IntPoint mn, mx;
    shape.BoundingBox(mn, mx);
    return DcDevice::IntersectClipRect(IntRect(mn, mx - mn));
}

bool GdiDevice::ResetClip() {
    if (!dc_)
        return false;
    return win::SelectClipRgn(dc_, nullptr) != win::ERROR;
}

bool GdiDevice::SaveClip() {
    if (!DcDevice::SaveClip())
        return false;
    if (clipState_ != -1)
        spanStack_.push(spanClip_);
    return true;
}

bool GdiDevice::RestoreClip() {
    if (!dc_ || clipStack_.empty())
        return false;
    ResetClip();
    win::HRGN r = clipStack_.pop();
    const bool ok = win::SelectClipRgn(dc_, r) != win::ERROR;
    if (r)
        win::DeleteObject(r);
    if (clipState_ != -1) {
        SpanList* target = spanStack_.pop();
        freeSpanClip(target);
        clipState_ = !spanClip_ ? -1 : spanClip_->empty() ? 0 : 1;
    }
    return ok;
}

namespace {

// The stencil's pixels as 32-bit ones of the ink premultiplied by its
// coverage (255 - the stencil's value), for AlphaBlend, into rows `stride`
// bytes apart.
void writeInk(ImageView& stencil, GdiDevice::InkTable& kept, std::uint32_t ink, std::uint8_t* out,
              std::size_t stride) {
    if (!kept.made || kept.ink != ink) {
        const unsigned red = ink & 0xFF, green = (ink >> 8) & 0xFF, blue = (ink >> 16) & 0xFF;
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned alpha = 255u - v;
            kept.bytes[v][0] = std::uint8_t((blue * alpha + 127) / 255);
            kept.bytes[v][1] = std::uint8_t((green * alpha + 127) / 255);
            kept.bytes[v][2] = std::uint8_t((red * alpha + 127) / 255);
            kept.bytes[v][3] = std::uint8_t(alpha);
        }
        kept.ink = ink;
        kept.made = true;
    }
    const int w = stencil.dibWidth(), h = stencil.dibHeight();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = stencil.dibRow(y);
        std::uint8_t* row = out + std::size_t(y) * stride;
        for (int x = 0; x < w; ++x)
            std::memcpy(row + std::size_t(x) * 4, kept.bytes[in[x]], 4);
    }
}

// The stencil as a 32-bit bitmap of its own for writeInk; null when it
// cannot be made.
win::HBITMAP inkSection(ImageView& stencil, GdiDevice::InkTable& kept, std::uint32_t ink) {
    const int w = stencil.dibWidth(), h = stencil.dibHeight();
    win::BITMAPINFO info{};
    info.bmiHeader = {sizeof(win::BITMAPINFOHEADER), w, -h, 1, 32, win::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    win::HBITMAP section =
        win::CreateDIBSection(nullptr, &info, win::DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section)
        return nullptr;
    if (!bits) {
        win::DeleteObject(section);
        return nullptr;
    }
    writeInk(stencil, kept, ink, static_cast<std::uint8_t*>(bits), std::size_t(w) * 4);
    return section;
}

}  // namespace

bool GdiDevice::VisibleBox(IntRect& box) {
    if (!dc_ || clipState_ == 0)
        return false;
    std::int64_t x0 = box.x, y0 = box.y;
    std::int64_t x1 = x0 + box.width, y1 = y0 + box.height;
    for (SpanList* s = spanClip_; s; s = s->next()) {
        x0 = std::max<std::int64_t>(x0, s->minX());
        y0 = std::max<std::int64_t>(y0, s->minY());
        x1 = std::min<std::int64_t>(x1, std::int64_t(s->maxX()) + 1);
        y1 = std::min<std::int64_t>(y1, std::int64_t(s->maxY()) + 1);
    }
    win::RECT clip{};
    if (win::GetClipBox(dc_, &clip) != 0) {
        x0 = std::max<std::int64_t>(x0, clip.left);
        y0 = std::max<std::int64_t>(y0, clip.top);
        x1 = std::min<std::int64_t>(x1, clip.right);
        y1 = std::min<std::int64_t>(y1, clip.bottom);
    }
    if (x1 <= x0 || y1 <= y0)
        return false;
    box = IntRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0));
    return OutputDevice::VisibleBox(box);
}

bool GdiDevice::BlendShade(ShadeBitmap& bitmap, IntPoint p) {
    if (!dc_ || !bitmap.made())
        return false;
    const int w = bitmap.width(), h = bitmap.height();
    if (clipState_ == 0)
        return true;
    if (!chargeWork(WorkMeter::kImagePixelWork * std::uint64_t(w) * std::uint64_t(h)))
        return true;
    if (clipState_ > 0 && spanClip_) {
        // Pixels the span clip hides are made transparent.
        for (int y = 0; y < h; ++y)
            hideUnshown(*spanClip_, std::int64_t(p.y) + y, p.x, w, bitmap.row(y), 0u);
    }
    const win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
    return win::AlphaBlend(dc_, p.x, p.y, w, h, bitmap.dc(), 0, 0, w, h, blend) != 0;
}

bool GdiDevice::BlitImage(ImageView& image, IntPoint p) {
    if (!dc_)
        return false;
    const int w = image.dibWidth(), h = image.dibHeight();
    // A stencil blends the fill colour over the page where it covers it.
    const bool stencil = image.stencil() && image.bytesPerPixel() == 1;
    if (clipState_ == 0)
        return true;
    if (!chargeWork(WorkMeter::kImagePixelWork * std::uint64_t(std::max(w, 0)) *
                    std::uint64_t(std::max(h, 0))))
        return true;
    // Under a span clip that shows part of the image, only the pieces of
    // its rows that every clip of the chain covers are drawn.
    bool partial = false;
    if (clipState_ > 0) {
        const int visible = RectVisible(p.x, p.y, clampCoord(std::int64_t(p.x) + w),
                                        clampCoord(std::int64_t(p.y) + h), true);
        if (visible < 0)
            return true;
        partial = visible == 0;
    }
    if (partial && stencil) {
        // Hidden pixels of a stencil are set to leave the page.
        bool shown = false;
        for (int y = 0; y < h; ++y) {
            if (hideUnshown(*spanClip_, std::int64_t(p.y) + y, p.x, w, image.dibRow(y),
                            std::uint8_t(0xFF)))
                shown = true;
        }
        if (!shown)
            return true;
    }
    const win::BLENDFUNCTION blend{win::AC_SRC_OVER, 0, 255, win::AC_SRC_ALPHA};
    // A small stencil (a glyph of a bitmap font) is inked in the bitmap the
    // device keeps for that, not in one made for it.
    if (stencil && w <= kKeptInkSide && h <= kKeptInkSide && inkFor(w, h)) {
        writeInk(image, inkTable_, fillColor_, ink_.bits, std::size_t(ink_.width) * 4);
        return win::AlphaBlend(dc_, p.x, p.y, w, h, ink_.dc, 0, 0, w, h, blend) != 0;
    }
    win::HDC mem = win::CreateCompatibleDC(dc_);
    if (!mem)
        return false;
    win::HGDIOBJ old = win::SelectObject(mem, image.dibSection());
    if (!old) {
        win::DeleteDC(mem);
        return false;
    }
    bool ok;
    if (stencil) {
        // The fill colour blended over the page by the stencil's coverage.
        win::HBITMAP ink = inkSection(image, inkTable_, fillColor_);
        win::HGDIOBJ replaced = ink ? win::SelectObject(mem, ink) : win::HGDIOBJ();
        ok = replaced && win::AlphaBlend(dc_, p.x, p.y, w, h, mem, 0, 0, w, h, blend) != 0;
        if (replaced)
            win::SelectObject(mem, replaced);
        if (ink)
            win::DeleteObject(ink);
    } else if (partial) {
        ok = true;
        for (int y = 0; y < h; ++y) {
            const std::int64_t row = std::int64_t(p.y) + y;
            eachShownPiece(*spanClip_, row, p.x, std::int64_t(p.x) + w,
                           [&](std::int64_t a, std::int64_t b) {
                               ok = win::BitBlt(dc_, int(a), int(row), int(b - a), 1, mem,
                                                int(a - p.x), y, win::SRCCOPY) != 0 &&
                                    ok;
                           });
        }
    } else {
        ok = win::BitBlt(dc_, p.x, p.y, w, h, mem, 0, 0, win::SRCCOPY) != 0;
    }
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
    return ok;
}

}  // namespace vistrel
