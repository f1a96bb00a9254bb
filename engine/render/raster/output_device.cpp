/*
 * Draws onto the page in two layers. The device-independent layer turns curves into line segments
 * by repeated halving, cuts lines to the page plus a margin, and splits them Bresenham-style into
 * vertical or horizontal runs, each of which becomes one SetPixel per pixel in the stroke colour.
 * The device-context layer keeps its own pen and brush, rebuilding them lazily when the setters
 * raise penDirty_ or brushDirty_, and selects the context's original objects back before deleting
 * its own. It also keeps a stack of saved clip regions and passes blending to BlendLayers.
 */
#include "engine/render/raster/output_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/shape.h"

namespace vistrel {

namespace {
// Null until setImageFactory runs, and NewImage answers null meanwhile.
ImageFactory gImageFactory = nullptr;

// Lines are walked only this far beyond the page.
constexpr std::int64_t kLineMargin = 4096;
// Deepest halving of the device-independent curve.
constexpr int kMaxCurveDepth = 16;

int sign(std::int64_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}
}  // namespace

void setImageFactory(ImageFactory factory) {
    gImageFactory = factory;
}

bool initOutputDevices() {
    return true;
}

// ---- root ------------------------------------------------------------------

std::unique_ptr<DeviceColor> OutputDevice::NewColor() {
    // Starts at the same value as DcDevice's default fill colour.
    return std::make_unique<DeviceColor>(0xFFFFFF);
}

std::unique_ptr<DrawableBase> OutputDevice::NewImage() {
    return gImageFactory ? gImageFactory() : nullptr;
}

std::unique_ptr<Shape> OutputDevice::NewShape() {
    return std::make_unique<Shape>();
}

std::unique_ptr<CoverageBitmap> OutputDevice::NewCoverageBitmap(int width, int height) {
    auto b = std::make_unique<CoverageBitmap>(width, height);
    // A bitmap whose storage could not be made is dropped, so callers see null just as when memory
    // runs out.
    if (b && !b->isUsable())
        return nullptr;
    return b;
}

void OutputDevice::SetLineStyle(const LineStyle& style) {
    lineStyle_ = style;
    // Only a whole style or a dash change counts here; cap, join, width and miter changes leave
    // dashChanges_ alone.
    ++dashChanges_;
    penDirty_ = true;
}

void OutputDevice::SetDash(const std::vector<double>& lengths, double phase) {
    SetDashPattern(win::DashPattern::make(lengths, phase));
}

void OutputDevice::SetDashPattern(const win::DashPattern& pattern) {
    lineStyle_.dash = pattern;
    ++dashChanges_;
    penDirty_ = true;
}

void OutputDevice::SetLineCap(int cap) {
    lineStyle_.cap = cap;
    penDirty_ = true;
}

void OutputDevice::SetLineJoin(int join) {
    lineStyle_.join = join;
    penDirty_ = true;
}

void OutputDevice::SetMiterLimit(double limit) {
    lineStyle_.miterLimit = limit;
    // Unlike the other setters, this raises only miterDirty_, not penDirty_.
    miterDirty_ = true;
}

void OutputDevice::SetLineWidth(double width) {
    lineStyle_.width = width;
    penDirty_ = true;
}

bool OutputDevice::BeginSpans() {
    // Span drawing may change what the context has selected, so the pen is flagged here and again
    // in EndSpans to be selected anew for the next stroke.
    penDirty_ = true;
    return true;
}

void OutputDevice::EndSpans() {
    penDirty_ = true;
}

bool OutputDevice::VerticalRun(int length) {
    if (length == 0)
        return true;
    IntPoint p = currentPoint_;
    int s = length > 0 ? 1 : -1;
    // Plots |length| pixels and leaves the end pixel out. For a length of -3 from y it plots y,
    // y-1 and y-2, then the current point moves to y-3.
    for (int i = 0; i != length; i += s)
        Plot(IntPoint(p.x, p.y + i));
    // The end is summed in 64 bits and clamped, so a run near the int limit cannot wrap.
    SetCurrentPoint(IntPoint(p.x, clampCoord(std::int64_t(p.y) + length)));
    return true;
}

bool OutputDevice::HorizontalRun(int length) {
    if (length == 0)
        return true;
    IntPoint p = currentPoint_;
    int s = length > 0 ? 1 : -1;
    for (int i = 0; i != length; i += s)
        Plot(IntPoint(p.x + i, p.y));
    SetCurrentPoint(IntPoint(clampCoord(std::int64_t(p.x) + length), p.y));
    return true;
}

bool OutputDevice::Line(IntPoint from, IntPoint to) {
    MoveTo(from);
    // Runs leave their end pixel out, so a zero-length line would draw nothing without this single
    // Plot.
    if (from == to) {
        Plot(from);
    } else {
        LineBy(to - from);
    }
    return true;
}

bool OutputDevice::LineTo(IntPoint p) {
    return LineBy(p - currentPoint_);
}

bool OutputDevice::LineBy(IntPoint delta) {
    SelectStrokePen();
    const IntPoint start = currentPoint_;
    const IntPoint end = start + delta;
    if (delta.x == 0)
        return VerticalRun(end.y - start.y);
    if (delta.y == 0)
        return HorizontalRun(end.x - start.x);

    // A line reaching far beyond the page is cut to the page plus a margin
    // first, so that its length does not decide the time spent on it.
    std::int64_t x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
    // The box is the page grown by kLineMargin on every side. The bounds are in 64 bits, so a
    // large page size cannot overflow.
    const std::int64_t lo = -kLineMargin;
    const std::int64_t hiX = std::int64_t(pageSize_.x) + kLineMargin;
    const std::int64_t hiY = std::int64_t(pageSize_.y) + kLineMargin;
    auto outside = [&](std::int64_t x, std::int64_t y) {
        return x < lo || y < lo || x > hiX || y > hiY;
    };
    if (outside(x0, y0) || outside(x1, y1)) {
        double t0 = 0, t1 = 1;
        const double dx = double(x1 - x0), dy = double(y1 - y0);
        // Each call narrows [t0,t1] to the part of the line that lies inside one edge of the box.
        // When p is 0 the line runs parallel to that edge, and it stays in only when q >= 0.
        // Example: from (-10000,0) to (100,100) on a 1000x1000 page, the left edge gives t0 =
        // 5904/10100 ≈ 0.585, so the drawing starts at x ≈ -4096.
        auto cut = [&](double p, double q) {  // keeps p * t <= q
            if (p == 0)
                return q >= 0;
            double r = q / p;
            if (p < 0) {
                t0 = std::max(t0, r);
            } else {
                t1 = std::min(t1, r);
            }
            return t0 <= t1;
        };
        bool visible = cut(-dx, double(x0 - lo)) && cut(dx, double(hiX - x0)) &&
                       cut(-dy, double(y0 - lo)) && cut(dy, double(hiY - y0));
        // The line lies wholly outside the box. Nothing is drawn, but the current point still
        // moves to the true end.
        if (!visible) {
            SetCurrentPoint(end);
            return true;
        }
        IntPoint a(roundCoord(double(x0) + t0 * dx), roundCoord(double(y0) + t0 * dy));
        IntPoint b(roundCoord(double(x0) + t1 * dx), roundCoord(double(y0) + t1 * dy));
        SetCurrentPoint(a);
        // The inner call draws the cut piece. The current point is then set to the uncut end, so
        // later relative moves do not depend on the cut.
        bool ok = a == b || LineBy(b - a);
        SetCurrentPoint(end);
        return ok;
    }

    // The steps along the major axis are gathered into one run, and a run is flushed with a
    // one-pixel side step whenever e >= 0. For delta (5,2): e starts at -1, and the code issues
    // HorizontalRun(2), steps y, HorizontalRun(2), steps y, then HorizontalRun(1). That is 5
    // pixels with 2 side steps.
    const int sx = sign(delta.x), sy = sign(delta.y);
    const std::int64_t ax = std::llabs(delta.x), ay = std::llabs(delta.y);
    std::int64_t run = 0;
    if (ay > ax) {
        std::int64_t e = 2 * ax - ay;
        for (std::int64_t i = 0; i < ay; ++i) {
            run += sy;
            if (e >= 0) {
                if (run != 0) {
                    if (!VerticalRun(int(run)))
                        return false;
                    OffsetCurrentPoint(IntPoint(sx, 0));
                }
                run = 0;
                e -= 2 * ay;
            }
            e += 2 * ax;
        }
        // Flushes the last run. As with every run, the pixel at the end point is not plotted.
        if (!VerticalRun(int(run)))
            return false;
    } else {
        std::int64_t e = 2 * ay - ax;
        for (std::int64_t i = 0; i < ax; ++i) {
            run += sx;
            if (e >= 0) {
                if (run != 0) {
                    if (!HorizontalRun(int(run)))
                        return false;
                    OffsetCurrentPoint(IntPoint(0, sy));
                }
                run = 0;
                e -= 2 * ax;
            }
            e += 2 * ay;
        }
        if (!HorizontalRun(int(run)))
            return false;
    }
    // Puts the current point exactly on the end, whatever the runs and side steps left it at.
    SetCurrentPoint(end);
    return true;
}

bool OutputDevice::Plot(IntPoint p) {
    // Derived devices decide how the pixel is written; this root only supplies the stroke colour.
    return SetPixel(p.x, p.y, StrokeColorValue());
}

bool OutputDevice::Curve(IntPoint p0, IntPoint p1, IntPoint p2, IntPoint p3) {
    SetCurrentPoint(p0);
    return CurveBy(p1 - p0, p2 - p1, p3 - p2);
}

namespace {

// Halves the curve until its control deltas differ by less than 2 pixels.
void halveCurve(OutputDevice& dev, IntPoint d1, IntPoint d2, IntPoint d3, int depth) {
    // The curve counts as flat when neighbouring control deltas differ by less than 2 on both
    // axes. The depth cap of 16 bounds the recursion at 2^16 segments.
    std::int64_t m =
        std::max({std::llabs(std::int64_t(d1.x) - d2.x), std::llabs(std::int64_t(d1.y) - d2.y),
                  std::llabs(std::int64_t(d3.x) - d2.x), std::llabs(std::int64_t(d3.y) - d2.y)});
    if (m < 2 || depth >= kMaxCurveDepth) {
        dev.LineBy(d1 + d2 + d3);
        return;
    }
    // Gives one coordinate of a weighted sum of the deltas, divided with truncation toward zero
    // and then clamped.
    auto at = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t k1, std::int64_t k2,
                 std::int64_t k3,
                 std::int64_t div) { return clampCoord((k1 * a + k2 * b + k3 * c) / div); };
    // The split is at t = 1/2, with points relative to the curve start, where P1=d1, P2=d1+d2 and
    // P3=d1+d2+d3. l1=(P0+P1)/2, l2=(P0+2P1+P2)/4 and l3=(P0+3P1+3P2+P3)/8, which expand to these
    // weights.
    IntPoint l1(at(d1.x, d2.x, d3.x, 1, 0, 0, 2), at(d1.y, d2.y, d3.y, 1, 0, 0, 2));
    IntPoint l2(at(d1.x, d2.x, d3.x, 3, 1, 0, 4), at(d1.y, d2.y, d3.y, 3, 1, 0, 4));
    IntPoint l3(at(d1.x, d2.x, d3.x, 7, 4, 1, 8), at(d1.y, d2.y, d3.y, 7, 4, 1, 8));
    // On the right half, r1=(P1+2P2+P3)/4 and r2=(P2+P3)/2, with r3=P3 kept exact.
    IntPoint r1(at(d1.x, d2.x, d3.x, 4, 3, 1, 4), at(d1.y, d2.y, d3.y, 4, 3, 1, 4));
    IntPoint r2(at(d1.x, d2.x, d3.x, 2, 2, 1, 2), at(d1.y, d2.y, d3.y, 2, 2, 1, 2));
    IntPoint r3 = d1 + d2 + d3;
    // The halves are turned back into deltas. Each half's deltas sum to l3 and r3-l3, so the
    // segments end exactly on d1+d2+d3 whatever the truncation.
    halveCurve(dev, l1, l2 - l1, l3 - l2, depth + 1);
    halveCurve(dev, r1 - l3, r2 - r1, r3 - r2, depth + 1);
}

}  // namespace

bool OutputDevice::CurveBy(IntPoint d1, IntPoint d2, IntPoint d3) {
    halveCurve(*this, d1, d2, d3, 0);
    return true;
}

bool OutputDevice::CurveTo(IntPoint p1, IntPoint p2, IntPoint p3) {
    // p1 is taken relative to the current point, and each later point relative to the one before
    // it.
    return CurveBy(p1 - currentPoint_, p2 - p1, p3 - p2);
}

int OutputDevice::RectVisible(int, int, int, int, bool) {
    return 1;
}

bool OutputDevice::VisibleBox(IntRect& box) {
    // Intersects the box with the page only, not the clip. Sums are done in 64 bits. Example:
    // (-5,10,20,5) on a 100x100 page gives (0,10,15,5).
    const std::int64_t x0 = std::max<std::int64_t>(box.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(box.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(box.x) + box.width, pageSize_.x);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(box.y) + box.height, pageSize_.y);
    if (x1 <= x0 || y1 <= y0)
        return false;
    box = IntRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0));
    return true;
}

// ---- device-context layer ------------------------------------------------

DcDevice::DcDevice() = default;

DcDevice::~DcDevice() {
    // Every saved region is freed (a saved "no clip" entry is a null).
    while (!clipStack_.empty()) {
        // A null entry stands for a saved "no clip" and has nothing to delete.
        if (win::HRGN r = clipStack_.pop())
            win::DeleteObject(r);
    }
    if (dc_) {
        // The original pen and brush are selected back first, because GDI will not delete an
        // object that is still selected in a context.
        if (penSelected_)
            win::SelectObject(dc_, oldPen_);
        if (brushSelected_)
            win::SelectObject(dc_, oldBrush_);
    }
    if (pen_)
        win::DeleteObject(pen_);
    if (brush_)
        win::DeleteObject(brush_);
}

bool DcDevice::Attach(win::HDC deviceContext, IntPoint pageSize) {
    // Attaching refuses while a context is held; Detach must come first.
    if (dc_)
        return false;
    dc_ = deviceContext;
    deviceHandle_ = deviceContext.value;
    pageSize_ = pageSize;
    // Clearing oldPen_ and oldBrush_ makes the first selection on the new context record that
    // context's own originals.
    pen_ = nullptr;
    oldPen_ = nullptr;
    brush_ = nullptr;
    oldBrush_ = nullptr;
    penSelected_ = brushSelected_ = false;
    penDirty_ = brushDirty_ = true;
    attached_ = true;
    // The coverage method is read again on each attach, that is once a page.
    readCoverageMethod();
    return true;
}

win::HDC DcDevice::Detach() {
    if (!dc_)
        return nullptr;
    // The pen and brush are freed here, while saved clip regions stay on the stack.
    attached_ = false;
    deviceHandle_ = 0;
    ReleasePen();
    if (brushSelected_)
        win::SelectObject(dc_, oldBrush_);
    brushSelected_ = false;
    if (brush_)
        win::DeleteObject(brush_);
    brush_ = nullptr;
    win::HDC dc = dc_;
    dc_ = nullptr;
    return dc;
}

std::unique_ptr<CoverageBitmap> DcDevice::NewCoverageBitmap(int width, int height) {
    auto b = std::make_unique<DibCoverageBitmap>(width, height);
    if (b && !b->isUsable())
        return nullptr;
    return b;
}

void DcDevice::ReleasePen() {
    if (penSelected_ && dc_)
        win::SelectObject(dc_, oldPen_);
    penSelected_ = false;
    if (pen_)
        win::DeleteObject(pen_);
    pen_ = nullptr;
}

void DcDevice::SelectOwnPen(win::HPEN pen) {
    pen_ = pen;
    win::HGDIOBJ prev = win::SelectObject(dc_, pen);
    // oldPen_ is set only while it is empty, so it keeps the context's original object and never
    // one of this device's pens.
    if (!oldPen_)
        oldPen_ = prev;
    penSelected_ = true;
}

bool DcDevice::UpdateBrush() {
    if (!brushDirty_)
        return true;
    if (brushSelected_)
        win::SelectObject(dc_, oldBrush_);
    brushSelected_ = false;
    if (brush_)
        win::DeleteObject(brush_);
    brush_ = win::CreateSolidBrush(fillColor_);
    // On failure nothing is selected and brushDirty_ stays set, so the next call tries again.
    if (!brush_)
        return false;
    win::HGDIOBJ prev = win::SelectObject(dc_, brush_);
    if (!oldBrush_)
        oldBrush_ = prev;
    brushSelected_ = true;
    brushDirty_ = false;
    return true;
}

bool DcDevice::SelectFillBrush() {
    if (!dc_)
        return false;
    // Forces a fresh brush even when the flag was clear.
    brushDirty_ = true;
    return UpdateBrush();
}

bool DcDevice::SetStrokeColor(const DeviceColor& color) {
    if (!dc_)
        return false;
    // The pen is flagged even if reading the colour fails.
    penDirty_ = true;
    return color.getValue(strokeColor_);
}

bool DcDevice::SetFillColor(const DeviceColor& color) {
    if (!dc_)
        return false;
    brushDirty_ = true;
    return color.getValue(fillColor_);
}

bool DcDevice::GetStrokeColor(DeviceColor& color) const {
    return color.setValue(strokeColor_);
}

bool DcDevice::GetFillColor(DeviceColor& color) const {
    return color.setValue(fillColor_);
}

IntRect DcDevice::ClipBox() {
    win::RECT r{};
    // An empty rect is answered when there is no context or GDI fails. Otherwise the clip box is
    // limited to the page.
    if (!dc_ || win::GetClipBox(dc_, &r) == win::ERROR)
        return IntRect();
    const std::int32_t x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
    const std::int32_t x1 = std::min(r.right, pageSize_.x), y1 = std::min(r.bottom, pageSize_.y);
    return x1 > x0 && y1 > y0 ? IntRect(x0, y0, x1 - x0, y1 - y0) : IntRect();
}

// Keeping a box, reading it back and blending each pixel cost as five
// fills of it would (a page of blends over its whole area ends within the
// time a page may take).
bool DcDevice::BeginBlend(const IntRect& box) {
    if (!dc_ || box.width <= 0 || box.height <= 0)
        return false;
    // The charge is five paint works of the box. A 100x50 box is charged 5 * paintWork(50, 5000).
    // When the page's work is spent, nothing is kept.
    const std::uint64_t rows = std::uint64_t(box.height);
    if (!chargeWork(5 * WorkMeter::paintWork(rows, rows * std::uint64_t(box.width))))
        return false;
    return blendLayers_.begin(dc_, box);
}

bool DcDevice::FillBlendBox(std::uint32_t color) {
    return dc_ && blendLayers_.fillBox(dc_, color);
}

bool DcDevice::KeepBlackPass() {
    return dc_ && blendLayers_.keepBlackPass(dc_);
}

bool DcDevice::TakeBlendMask(MaskSource source, const std::uint8_t* transfer) {
    return dc_ && blendLayers_.takeMask(dc_, source, transfer);
}

void DcDevice::SetBlendMatte(std::uint32_t color) {
    blendLayers_.setMatte(color);
}

bool DcDevice::SetBlendGroup(bool isolated, bool knockout) {
    return dc_ && blendLayers_.setGroup(dc_, isolated, knockout);
}

bool DcDevice::BlendGroupWhitePass() {
    return dc_ && blendLayers_.isolatedWhitePass(dc_);
}

bool DcDevice::MayIsolateBlendGroup() {
    return dc_ && blendLayers_.mayIsolate();
}

bool DcDevice::InKnockoutBlendGroup() {
    return dc_ && blendLayers_.inKnockout();
}

bool DcDevice::WantsBlendGroupExactPass() {
    return dc_ && blendLayers_.wantsExactPass();
}

bool DcDevice::BlendGroupExactPass() {
    return dc_ && blendLayers_.exactPass(dc_);
}

bool DcDevice::ReplayBlendGroup() {
    return dc_ && blendLayers_.replayGroup(dc_);
}

void DcDevice::EndBlend(double alpha, BlendMode mode) {
    if (dc_)
        blendLayers_.end(dc_, alpha, mode);
}

bool DcDevice::ClearPage() {
    if (!dc_)
        return false;
    // The clip is removed first, so the fill covers the whole page in the fill colour.
    ResetClip();
    if (!UpdateBrush())
        return false;
    win::RECT r{0, 0, pageSize_.x, pageSize_.y};
    return win::FillRect(dc_, &r, brush_) != 0;
}

namespace {
win::RECT toRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    // Right and bottom are summed in 64 bits before clamping.
    return win::RECT{clampCoord(x), clampCoord(y), clampCoord(x + w), clampCoord(y + h)};
}
}  // namespace

bool DcDevice::FillRect(const IntRect& r) {
    if (!dc_ || !UpdateBrush())
        return false;
    win::RECT rc = toRect(r.x, r.y, r.width, r.height);
    return win::FillRect(dc_, &rc, brush_) != 0;
}

bool DcDevice::GetPixel(IntPoint p, DeviceColor& color) {
    if (!dc_)
        return false;
    win::COLORREF c = win::GetPixel(dc_, p.x, p.y);
    // GDI answers CLR_INVALID for a pixel it cannot read, such as one outside the clip.
    if (c == win::CLR_INVALID)
        return false;
    return color.setValue(c);
}

std::uint32_t DcDevice::GetPixelValue(int x, int y) {
    return win::GetPixel(dc_, x, y);
}

bool DcDevice::InvertRect(IntPoint origin, IntPoint size) {
    if (!dc_)
        return false;
    return win::PatBlt(dc_, origin.x, origin.y, size.x, size.y, win::DSTINVERT) != 0;
}

bool DcDevice::DrawFocusRect(IntPoint origin, IntPoint size) {
    if (!dc_)
        return false;
    win::RECT rc = toRect(origin.x, origin.y, size.x, size.y);
    return win::DrawFocusRect(dc_, &rc) != 0;
}

bool DcDevice::CombineClipRect(IntPoint origin, IntPoint size, int mode) {
    if (!dc_)
        return false;
    // GDI numbers the combine modes from RGN_AND through RGN_COPY in a row, so any value outside
    // that range is rejected.
    if (mode < win::RGN_AND || mode > win::RGN_COPY)
        return false;
    win::RECT rc = toRect(origin.x, origin.y, size.x, size.y);
    win::HRGN rect = win::CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    if (!rect)
        return false;
    bool ok;
    if (mode == win::RGN_COPY) {
        // SelectClipRgn copies the region, so rect can be deleted below either way.
        ok = win::SelectClipRgn(dc_, rect) != win::ERROR;
    } else {
        // A context without a clip region counts as the whole page.
        win::HRGN current = win::CreateRectRgn(0, 0, pageSize_.x, pageSize_.y);
        // A failure at any step stops before SelectClipRgn, leaving the clip as it was.
        ok = current && win::GetClipRgn(dc_, current) != -1 &&
             win::CombineRgn(current, current, rect, mode) != win::ERROR &&
             win::SelectClipRgn(dc_, current) != win::ERROR;
        if (current)
            win::DeleteObject(current);
    }
    win::DeleteObject(rect);
    return ok;
}

bool DcDevice::IntersectClipRect(const IntRect& r) {
    if (!dc_)
        return false;
    win::RECT rc = toRect(r.x, r.y, r.width, r.height);
    return win::IntersectClipRect(dc_, rc.left, rc.top, rc.right, rc.bottom) != win::ERROR;
}

bool DcDevice::ClipToShape(Shape& shape, int /*rule*/) {
    if (!dc_)
        return false;
    IntPoint mn, mx;
    // Clips to the shape's bounding box; the fill rule is not used.
    shape.BoundingBox(mn, mx);
    return IntersectClipRect(IntRect(mn, mx - mn));
}

bool DcDevice::ResetClip() {
    if (!dc_)
        return false;
    return win::SelectClipRgn(dc_, nullptr) != win::ERROR;
}

bool DcDevice::SaveClip() {
    if (!dc_)
        return false;
    // Any region will do here, since GetClipRgn overwrites it with the clip.
    win::HRGN r = win::CreateRectRgn(0, 0, 1, 1);
    if (!r)
        return false;
    switch (win::GetClipRgn(dc_, r)) {
        case -1:
            win::DeleteObject(r);
            return false;
        // There is no clip. A null entry is pushed so that RestoreClip puts back "no clip".
        case 0:
            win::DeleteObject(r);
            clipStack_.push(nullptr);
            return true;
        default:
            clipStack_.push(r);
            return true;
    }
}

bool DcDevice::RestoreClip() {
    if (!dc_ || clipStack_.empty())
        return false;
    ResetClip();
    // The entry is popped even if selecting it fails. The region is deleted afterwards, since the
    // context holds its own copy.
    win::HRGN r = clipStack_.pop();
    bool ok = win::SelectClipRgn(dc_, r) != win::ERROR;
    if (r)
        win::DeleteObject(r);
    return ok;
}

}  // namespace vistrel
