// The drawing target of the engine. Three layers: OutputDevice keeps the
// device-independent state and reduces lines and curves to pixel runs and
// runs to pixels; DcDevice adds a device context with pen, brush, colours
// and region clipping; the concrete device (GdiDevice) adds the rest.
// Operations answer true on success.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/render/raster/blend_layer.h"
#include "engine/render/raster/device_color.h"
#include "engine/render/raster/drawable_base.h"
#include "engine/render/raster/geometry.h"
#include "engine/render/raster/line_style.h"
#include "engine/render/raster/pointer_stack.h"
#include "engine/render/raster/raster_settings.h"
#include "engine/render/raster/work_meter.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

class Shape;
class CoverageBitmap;
class ShadeBitmap;
class ImageView;

// Makes an empty raster image for NewImage; installed by the image code.
using ImageFactory = std::unique_ptr<DrawableBase> (*)();
void setImageFactory(ImageFactory factory);

class OutputDevice {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    OutputDevice() = default;
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;
    virtual ~OutputDevice() { setWorkMeter(nullptr); }

    virtual bool Attach(win::HDC deviceContext, IntPoint pageSize) = 0;
    virtual win::HDC Detach() = 0;
    virtual bool IsAttached() const { return attached_; }

    // Factories; null when memory runs out.
    virtual std::unique_ptr<DeviceColor> NewColor();
    virtual std::unique_ptr<DrawableBase> NewImage();
    virtual std::unique_ptr<Shape> NewShape();
    virtual std::unique_ptr<CoverageBitmap> NewCoverageBitmap(int width, int height);

    virtual bool SelectStrokePen() = 0;
    virtual bool SelectFillBrush() = 0;
    virtual bool SetStrokeColor(const DeviceColor& color) = 0;
    virtual bool SetFillColor(const DeviceColor& color) = 0;
    virtual bool GetStrokeColor(DeviceColor& color) const = 0;
    virtual bool GetFillColor(DeviceColor& color) const = 0;
    virtual std::uint32_t StrokeColorValue() const = 0;
    virtual std::uint32_t FillColorValue() const = 0;

    virtual void SetLineStyle(const LineStyle& style);
    // Replaces the dash pattern by the one of these lengths in pixels
    // (fractions kept) and this phase (see win::DashPattern::make: a list
    // that is no pattern draws solid).
    virtual void SetDash(const std::vector<double>& lengths, double phase);
    // Puts back a pattern read from the line style.
    void SetDashPattern(const win::DashPattern& pattern);
    // Counts the changes of the dash pattern, so that a caller that set it can
    // tell whether it is still its own.
    std::uint64_t dashChanges() const { return dashChanges_; }
    virtual void SetLineCap(int cap);
    virtual void SetLineJoin(int join);
    virtual void SetMiterLimit(double limit);
    virtual void SetLineWidth(double width);
    virtual const LineStyle& GetLineStyle() const { return lineStyle_; }
    virtual int GetLineCap() const { return lineStyle_.cap; }
    virtual int GetLineJoin() const { return lineStyle_.join; }
    virtual double GetMiterLimit() const { return lineStyle_.miterLimit; }
    virtual double GetLineWidth() const { return lineStyle_.width; }
    virtual std::unique_ptr<LineStyle> CopyLineStyle() const {
        return std::make_unique<LineStyle>(lineStyle_);
    }

    // A stroke of whole figures: between BeginStroke and EndStroke the moves,
    // lines and curves of a path are its figures, and CloseFigure marks the
    // figure just drawn as closed (its end joins its start). BeginStroke
    // answers false when the device draws them line by line as ever; the
    // root always does.
    virtual bool BeginStroke() { return false; }
    virtual void CloseFigure() {}
    virtual void EndStroke() {}

    virtual void MoveTo(IntPoint p) { SetCurrentPoint(p); }
    virtual void MoveBy(IntPoint delta) { OffsetCurrentPoint(delta); }
    virtual const IntPoint& GetCurrentPoint() const { return currentPoint_; }

    virtual bool BeginSpans();
    virtual void EndSpans();
    virtual bool ClearPage() = 0;
    virtual bool FillRect(const IntRect& r) = 0;

    // Runs of |length| pixels from the current point (the end pixel left
    // out); the current point moves by length.
    virtual bool VerticalRun(int length);
    virtual bool HorizontalRun(int length);
    virtual bool Line(IntPoint from, IntPoint to);
    virtual bool LineTo(IntPoint p);
    virtual bool LineBy(IntPoint delta);
    virtual bool Plot(IntPoint p);
    virtual bool SetPixel(int x, int y, std::uint32_t color) = 0;
    virtual bool GetPixel(IntPoint p, DeviceColor& color) = 0;
    virtual std::uint32_t GetPixelValue(int x, int y) = 0;
    virtual bool Curve(IntPoint p0, IntPoint p1, IntPoint p2, IntPoint p3);
    virtual bool CurveBy(IntPoint d1, IntPoint d2, IntPoint d3);
    virtual bool CurveTo(IntPoint p1, IntPoint p2, IntPoint p3);
    virtual bool InvertRect(IntPoint origin, IntPoint size) = 0;
    virtual bool DrawFocusRect(IntPoint origin, IntPoint size) = 0;

    // 1 visible, 0 partly visible or undecided, -1 invisible.
    virtual int RectVisible(int x0, int y0, int x1, int y1, bool quick);
    virtual bool CombineClipRect(IntPoint origin, IntPoint size, int mode) = 0;
    virtual bool IntersectClipRect(const IntRect& r) = 0;
    // rule: 1 nonzero winding, 0 even-odd.
    virtual bool ClipToShape(Shape& shape, int rule) = 0;
    virtual bool ResetClip() = 0;
    virtual bool SaveClip() = 0;
    virtual bool RestoreClip() = 0;
    // -1 no span clip, 0 empty span clip, 1 a span clip in force.
    virtual int GetClipState() const { return -1; }
    virtual bool PointVisible(int /*x*/, int /*y*/) { return true; }
    // Drawing that only the device context's clip region limits (glyph
    // composites, system text) is held to the device's own clip by these.
    // NarrowClipRegion answers what of the box the clip shows: 1 all of it
    // (draw as ever), -1 nothing (draw nothing), 0 a part: until
    // WidenClipRegion the context's clip region then holds only that part.
    virtual int NarrowClipRegion(const IntRect& /*box*/) { return 1; }
    virtual void WidenClipRegion() {}

    virtual bool Draw(IntPoint position, DrawableBase& item) { return item.Draw(position, *this); }
    virtual bool BlitImage(ImageView& image, IntPoint position) = 0;
    virtual bool ReservedOp1(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = 0;
    virtual bool ReservedOp2(std::uint32_t, std::uint32_t, std::uint32_t) = 0;
    virtual bool ReservedOp3(std::uint32_t, std::uint32_t, std::uint32_t) = 0;

    // Shadings and pattern cells. VisibleBox narrows the box to the device
    // pixels the page and the clip may show; false when none remain.
    // BlendShade blends a bitmap of premultiplied pixels onto the page with
    // its top left pixel at a position, through the clip (the bitmap's
    // hidden pixels are cleared on the way); false when the device cannot.
    virtual bool VisibleBox(IntRect& box);
    virtual bool BlendShade(ShadeBitmap& /*bitmap*/, IntPoint /*position*/) { return false; }

    // Compositing with alpha (see BlendLayers). BeginBlend keeps the
    // backdrop of a box of the page; what is drawn then goes onto the page
    // as ever until EndBlend blends it over the backdrop. It answers false,
    // keeping nothing, when the device does not blend or the box cannot be
    // kept: the drawing is then opaque and EndBlend is not called. Between
    // them a mask is made by FillBlendBox, drawing, (KeepBlackPass,
    // FillBlendBox, the same drawing again for an alpha mask) and
    // TakeBlendMask.
    virtual bool BeginBlend(const IntRect& /*box*/) { return false; }
    virtual bool FillBlendBox(std::uint32_t /*color*/) { return false; }
    virtual bool KeepBlackPass() { return false; }
    virtual bool TakeBlendMask(MaskSource /*source*/, const std::uint8_t* /*transfer*/) {
        return false;
    }
    // The newest blend's drawing is premultiplied with a colour over its
    // mask (an image soft mask's /Matte).
    virtual void SetBlendMatte(std::uint32_t /*color*/) {}
    // The newest blend holds a transparency group, isolated and/or knockout
    // (see BlendLayers::setGroup); true when it is drawn isolated: its
    // drawing is then done twice, the second time after
    // BlendGroupWhitePass.
    virtual bool SetBlendGroup(bool /*isolated*/, bool /*knockout*/) { return false; }
    virtual bool BlendGroupWhitePass() { return false; }
    // Whether a group begun now could be drawn isolated.
    virtual bool MayIsolateBlendGroup() { return false; }
    // Whether the newest blend is a knockout group (a group drawn in it
    // needs a blend of its own), whether an isolated group needs a third
    // pass of its content, and starting it (true: draw the content again).
    virtual bool InKnockoutBlendGroup() { return false; }
    virtual bool WantsBlendGroupExactPass() { return false; }
    virtual bool BlendGroupExactPass() { return false; }
    // An isolated group put back as it was drawn in an earlier pass of the
    // isolated group around it (see BlendLayers::replayGroup): true when
    // its content is not to be drawn.
    virtual bool ReplayBlendGroup() { return false; }
    virtual void EndBlend(double /*alpha*/, BlendMode /*mode*/) {}
    // The box of the page the clip may show (the whole page when there is
    // no clip).
    virtual IntRect ClipBox() { return IntRect(0, 0, pageSize_.x, pageSize_.y); }

    virtual const IntPoint& GetPageSize() const { return pageSize_; }
    virtual std::uint32_t Capabilities(std::uint32_t /*asked*/) const { return 0; }
    virtual void SetCurrentPoint(IntPoint p) { currentPoint_ = p; }
    virtual void OffsetCurrentPoint(IntPoint delta) { currentPoint_ = currentPoint_ + delta; }

    // The device context handed to Attach, as a number; 0 when detached.
    std::uint32_t deviceHandle() const { return deviceHandle_; }
    // How coverage bitmaps are composited onto the device: the setting
    // "FontSystem"/"AAMethod" as it stood when the device was made or last
    // attached (once a page, not once a glyph).
    const IntegerSetting& coverageMethod() const { return coverageMethod_; }

    // The page's work meter, charged for the spans and pixels the device
    // paints; once it is spent the device paints nothing more. A meter
    // charges one device at a time: handed to this one, it leaves the one
    // it had. Null takes the meter away (nothing counts the work then).
    void setWorkMeter(WorkMeter* meter) {
        if (meter_)
            meter_->device_ = nullptr;
        if (meter && meter->device_ && meter->device_ != this)
            meter->device_->meter_ = nullptr;
        meter_ = meter;
        if (meter_)
            meter_->device_ = this;
    }
    WorkMeter* workMeter() const { return meter_; }
    // Charges the meter `units` (see WorkMeter); false, when the page's
    // work is spent, for the caller to paint nothing.
    bool chargeWork(std::uint64_t units) {
        if (!meter_)
            return true;
        meter_->charge(units);
        return !meter_->spent();
    }

protected:
    void readCoverageMethod() {
        coverageMethod_ = readRasterSetting(settings::FontSystem, settings::AAMethod);
    }

    std::uint32_t deviceHandle_ = 0;
    IntegerSetting coverageMethod_ = readRasterSetting(settings::FontSystem, settings::AAMethod);
    IntPoint pageSize_;
    IntPoint currentPoint_;
    LineStyle lineStyle_;
    bool penDirty_ = true;
    bool brushDirty_ = true;
    bool miterDirty_ = true;
    bool attached_ = false;

private:
    WorkMeter* meter_ = nullptr;
    std::uint64_t dashChanges_ = 0;
};

// The device-context layer.
class DcDevice : public OutputDevice {
public:
    DcDevice();
    ~DcDevice() override;

    bool Attach(win::HDC deviceContext, IntPoint pageSize) override;
    win::HDC Detach() override;
    bool IsAttached() const override { return bool(dc_); }
    std::unique_ptr<CoverageBitmap> NewCoverageBitmap(int width, int height) override;

    bool SelectFillBrush() override;
    bool SetStrokeColor(const DeviceColor& color) override;
    bool SetFillColor(const DeviceColor& color) override;
    bool GetStrokeColor(DeviceColor& color) const override;
    bool GetFillColor(DeviceColor& color) const override;
    std::uint32_t StrokeColorValue() const override { return strokeColor_; }
    std::uint32_t FillColorValue() const override { return fillColor_; }

    bool ClearPage() override;
    bool FillRect(const IntRect& r) override;
    bool GetPixel(IntPoint p, DeviceColor& color) override;
    std::uint32_t GetPixelValue(int x, int y) override;
    bool InvertRect(IntPoint origin, IntPoint size) override;
    bool DrawFocusRect(IntPoint origin, IntPoint size) override;

    bool CombineClipRect(IntPoint origin, IntPoint size, int mode) override;
    bool IntersectClipRect(const IntRect& r) override;
    bool ClipToShape(Shape& shape, int rule) override;
    bool ResetClip() override;
    bool SaveClip() override;
    bool RestoreClip() override;

    bool BeginBlend(const IntRect& box) override;
    bool FillBlendBox(std::uint32_t color) override;
    bool KeepBlackPass() override;
    bool TakeBlendMask(MaskSource source, const std::uint8_t* transfer) override;
    void SetBlendMatte(std::uint32_t color) override;
    bool SetBlendGroup(bool isolated, bool knockout) override;
    bool BlendGroupWhitePass() override;
    bool MayIsolateBlendGroup() override;
    bool InKnockoutBlendGroup() override;
    bool WantsBlendGroupExactPass() override;
    bool BlendGroupExactPass() override;
    bool ReplayBlendGroup() override;
    void EndBlend(double alpha, BlendMode mode) override;
    IntRect ClipBox() override;

    win::HDC deviceContext() const { return dc_; }

protected:
    // Makes the fill brush anew when it is flagged and selects it.
    bool UpdateBrush();
    // Selects the device's own pen back out and deletes it.
    void ReleasePen();
    // Selects a freshly created pen, keeping the context's original pen the
    // first time.
    void SelectOwnPen(win::HPEN pen);

    win::HDC dc_;
    win::HPEN pen_;
    win::HGDIOBJ oldPen_;
    win::HBRUSH brush_;
    win::HGDIOBJ oldBrush_;
    bool penSelected_ = false;
    bool brushSelected_ = false;
    PointerStack<win::HRGN> clipStack_;
    std::uint32_t fillColor_ = 0xFFFFFF;
    std::uint32_t strokeColor_ = 0;
    BlendLayers blendLayers_;
};

// The device's clip region narrowed to a box for the life of the object
// (NarrowClipRegion, then WidenClipRegion when it was narrowed).
class ClipRegionScope {
public:
    ClipRegionScope(OutputDevice& device, const IntRect& box)
        : device_(device), shown_(device.NarrowClipRegion(box)) {}
    ~ClipRegionScope() {
        if (shown_ == 0)
            device_.WidenClipRegion();
    }
    ClipRegionScope(const ClipRegionScope&) = delete;
    ClipRegionScope& operator=(const ClipRegionScope&) = delete;

    // The clip shows nothing of the box: nothing is to be drawn.
    bool hidden() const { return shown_ < 0; }

private:
    OutputDevice& device_;
    int shown_;
};

// Start-up hook of the output devices; does nothing.
bool initOutputDevices();

}  // namespace vistrel
