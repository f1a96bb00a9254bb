#include "engine/render/content/pattern_paint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/constants/name_constants.h"
#include "engine/doc/pdf_page.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/content/font_renderer.h"
#include "engine/render/content/form_draw.h"
#include "engine/render/content/image_drawing.h"
#include "engine/render/content/matrix.h"
#include "engine/render/content/operator_tables.h"
#include "engine/render/content/shading.h"
#include "engine/render/content/tiling_cell_cache.h"
#include "engine/render/content/tiling_fill.h"
#include "engine/render/raster/device_color.h"
#include "engine/render/raster/gdi_device.h"
#include "engine/render/raster/line_style.h"
#include "engine/render/raster/output_device.h"
#include "engine/render/raster/shade_bitmap.h"
#include "engine/render/raster/shape.h"

namespace vistrel {
namespace {

// A bitmap is painted and blended in bands of at most this many pixels.
constexpr std::uint64_t kBandPixels = std::uint64_t{1} << 24;
// Shadings whose pixels are worked out one by one and tiling patterns are
// painted in bands of at most this many pixels, which the cache keeps
// between painting and blending.
constexpr std::uint64_t kSmallBandPixels = std::uint64_t{1} << 16;
// A tiling pattern's cell is drawn into at most this many pixels; a larger
// cell is drawn at a lower resolution.
constexpr double kMaxCellPixels = double(1 << 22);

PdfObject* entry(const PdfDict& dict, const char16_t* key) {
    PdfName name{WString(key)};
    return dict.get(name);
}

double realEntry(const PdfDict& dict, const char16_t* key, double fallback) {
    PdfNumber* n = asNumber(entry(dict, key));
    return n && std::isfinite(n->realValue()) ? n->realValue() : fallback;
}

bool chargeDevice(void* device, std::uint64_t units) {
    return static_cast<OutputDevice*>(device)->chargeWork(units);
}

// Clips the device to a rectangle of a space mapped to the device by m.
void clipToRectangle(OutputDevice& device, const Matrix& m, double x0, double y0, double x1,
                     double y1) {
    std::unique_ptr<Shape> shape = device.NewShape();
    if (!shape)
        return;
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    shape->AddRectangle(x0, y0, x1 - x0, y1 - y0, matrix);
    device.ClipToShape(*shape, 1);
}

// The part of `within` (the whole page when null) that the clip shows, in
// box; false when the clip shows none of it.
bool visibleArea(OutputDevice& device, const IntRect* within, IntRect& box) {
    const IntPoint page = device.GetPageSize();
    box = within ? *within : IntRect(0, 0, page.x, page.y);
    return device.VisibleBox(box);
}

// How paintBands cuts its box and readies each band.
struct Bands {
    // At most this many pixels a band, unless that leaves fewer rows than
    // minRows (yet never more than kBandPixels).
    std::uint64_t pixels = kBandPixels;
    std::uint64_t minRows = 0;
    // Whether paint writes every pixel of its bitmap, so that a band used
    // again needs no clearing.
    bool paintsAll = false;
};

// Calls paint(bitmap, origin) for each band of the box (the whole page
// when none is given) that the clip shows and blends what it painted onto
// the page; with a mask (a grey bitmap over the box, black where the
// pattern shows), in the measure the mask marks. Each band is handed over
// transparent unless bands.paintsAll.
template <class Paint>
void paintBands(OutputDevice& device, Paint&& paint, const IntRect* within = nullptr,
                const ShadeBitmap* mask = nullptr, IntPoint maskOrigin = IntPoint(0, 0),
                Bands bands = Bands()) {
    IntRect box;
    if (!visibleArea(device, within, box))
        return;
    const std::uint64_t width = std::uint64_t(box.width);
    const int rows =
        int(std::min({std::max({bands.pixels / width, bands.minRows, std::uint64_t{1}}),
                      std::max<std::uint64_t>(kBandPixels / width, 1), std::uint64_t(box.height)}));
    ShadeBitmap bitmap;
    for (int y = 0; y < box.height; y += rows) {
        const int h = std::min(rows, box.height - y);
        if (!bitmap.made() || bitmap.height() != h) {
            if (!bitmap.make(box.width, h))
                return;
        } else if (!bands.paintsAll) {
            for (int r = 0; r < h; ++r)
                std::fill(bitmap.row(r), bitmap.row(r) + box.width, 0u);
        }
        const IntPoint origin(box.x, box.y + y);
        if (!paint(bitmap, origin))
            return;
        if (mask) {
            for (int r = 0; r < h; ++r) {
                const std::uint32_t* m = mask->row(origin.y + r - maskOrigin.y);
                std::uint32_t* row = bitmap.row(r);
                for (int x = 0; x < box.width; ++x) {
                    // Black marks the pattern fully, grey in part.
                    const std::uint32_t cover = 255 - (m[origin.x + x - maskOrigin.x] & 0xFF);
                    if (cover == 255)
                        continue;
                    std::uint32_t p = row[x], out = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        out |= (((p >> shift) & 0xFF) * cover + 127) / 255 << shift;
                    row[x] = out;
                }
            }
        }
        device.BlendShade(bitmap, origin);
        if (!device.chargeWork(0))
            return;
    }
}

struct Area {
    const IntRect* box = nullptr;
    const ShadeBitmap* mask = nullptr;
    IntPoint maskOrigin;
};

void paintShading(OutputDevice& device, const Shading& shading, const Matrix& toDevice,
                  bool background, const Area& area = Area()) {
    double x0, y0, x1, y1;
    const bool boxed = shading.box(x0, y0, x1, y1);
    if (boxed) {
        device.SaveClip();
        clipToRectangle(device, toDevice, x0, y0, x1, y1);
    }
    Shading::Memo memo;
    std::uint64_t bandPixels = shading.paintsPixelByPixel() ? kSmallBandPixels : kBandPixels;
    if (shading.type() >= 4) {
        // A mesh whose triangles fit in one bitmap of the area and can be
        // kept is painted in small bands too, each from the kept triangles;
        // the area is the one paintBands cuts.
        IntRect box;
        if (visibleArea(device, area.box, box) &&
            std::uint64_t(box.width) * std::uint64_t(box.height) <= kBandPixels &&
            shading.keepMesh(memo, IntPoint(box.x, box.y), box.width, box.height, toDevice, device,
                             chargeDevice, &device))
            bandPixels = kSmallBandPixels;
    }
    paintBands(
        device,
        [&](ShadeBitmap& bitmap, IntPoint origin) {
            return shading.paint(bitmap, origin, toDevice, background, device, chargeDevice,
                                 &device, &memo);
        },
        area.box, area.mask, area.maskOrigin, Bands{bandPixels});
    if (boxed)
        device.RestoreClip();
}

// Runs the cell's content onto a bitmap cleared to `ground` with the
// interpreter's device swapped for one over it; the page's device, matrix,
// graphics state and fonts come back after.
void drawCell(ContentInterpreter& in, FormXObject& form, ShadeBitmap& target, std::uint32_t ground,
              const Matrix& cellMatrix, const DeviceColor* color) {
    for (int y = 0; y < target.height(); ++y)
        std::fill(target.row(y), target.row(y) + target.width(), ground);
    OutputDevice* page = in.device();
    const Matrix savedBase = in.baseMatrix();
    // The cell is content of its own: it starts outside any text object.
    const std::int32_t state = in.mode();
    in.setMode(kStatePage);
    in.saveGraphicsState();
    GraphicsState& g = in.graphicsState();
    g.ctm = Matrix{};
    g.lineWidth = 1;
    g.lineCap = 0;
    g.lineJoin = 0;
    g.miterLimit = 10;
    g.dashes = DashList();
    g.dashPhase = 0;
    g.fillPattern = g.strokePattern = false;
    g.fillPatternObject = g.strokePatternObject = nullptr;
    g.pendingClip = GraphicsState::kNoClip;
    g.path.reset();
    {
        GdiDevice cellDevice(target.dc(), IntPoint(target.width(), target.height()));
        std::unique_ptr<DeviceColor> ink = cellDevice.NewColor();
        if (ink) {
            ink->setValue(color ? color->value() : 0);
            g.fillColor = ink->clone();
            g.strokeColor = ink->clone();
        }
        in.setDevice(&cellDevice);
        in.setBaseMatrix(cellMatrix);
        // Patterns the cell paints with are placed in the cell's space.
        const bool hadPatternBase = in.hasPatternBase();
        const Matrix savedPatternBase = in.patternBase();
        in.setPatternBase(&cellMatrix);
        in.applyPaintStateToDevice();
        drawFormXObject(form, in);
        in.setPatternBase(hadPatternBase ? &savedPatternBase : nullptr);
        in.setDevice(page);
    }
    in.setBaseMatrix(savedBase);
    in.restoreGraphicsState();
    in.setMode(state);
    // The fonts of the page's run were attached to the cell's device by the
    // run that ended; they draw on the page again.
    if (FontUseMap* fonts = in.fontUseMap()) {
        fonts->forEach([page](FontHandle& handle) {
            if (FontRenderer* font = handle.font())
                font->attachDevice(page, nullptr);
        });
    }
}

bool makeCell(ContentInterpreter& in, FormXObject& form, const Matrix& toDevice,
              const DeviceColor* uncolored, TilingCell& cell) {
    PdfArray* box = asRectangle(form.get(names::BBox));
    if (!box)
        return false;
    double b[4];
    for (int i = 0; i < 4; ++i) {
        PdfNumber* n = asNumber(box->at(i));
        b[i] = n ? n->realValue() : 0;
    }
    cell.x0 = std::min(b[0], b[2]);
    cell.y0 = std::min(b[1], b[3]);
    cell.width = std::fabs(b[2] - b[0]);
    cell.height = std::fabs(b[3] - b[1]);
    cell.xStep = std::fabs(realEntry(form, u"/XStep", 0));
    cell.yStep = std::fabs(realEntry(form, u"/YStep", 0));
    if (!(cell.width > 0) || !(cell.height > 0) || !(cell.xStep > 0) || !(cell.yStep > 0) ||
        !std::isfinite(cell.width * cell.height * cell.xStep * cell.yStep))
        return false;
    cell.kx = std::hypot(toDevice.a, toDevice.b);
    cell.ky = std::hypot(toDevice.c, toDevice.d);
    double w = std::ceil(cell.width * cell.kx), h = std::ceil(cell.height * cell.ky);
    if (!(w * h <= kMaxCellPixels)) {
        const double shrink = std::sqrt(kMaxCellPixels / (w * h));
        cell.kx *= shrink;
        cell.ky *= shrink;
        w = std::ceil(cell.width * cell.kx);
        h = std::ceil(cell.height * cell.ky);
    }
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    if (!std::isfinite(w * h) || w * h > kMaxCellPixels * 2)
        return false;
    // Three pixels of margin: the cell may move by a part of a pixel, and a
    // path's edges may cover the pixels they end on.
    const int cw = int(w) + 3, ch = int(h) + 3;
    ShadeBitmap onBlack;
    if (!cell.bitmap.make(cw, ch) || !onBlack.make(cw, ch))
        return false;
    placeCell(cell, toDevice);
    const Matrix& cellMatrix = cell.toCell;
    if (!in.enterNested(&form))
        return false;
    drawCell(in, form, cell.bitmap, 0xFFFFFFFF, cellMatrix, uncolored);
    drawCell(in, form, onBlack, 0xFF000000, cellMatrix, uncolored);
    in.leaveNested(&form);
    // On white a pixel shows c a + 255 (1 - a), on black c a: their
    // difference gives the coverage, the black one the premultiplied colour.
    std::uint32_t ink = 0;
    if (uncolored)
        ink = ShadeBitmap::pixel(uncolored->value(), 0);
    for (int y = 0; y < ch; ++y) {
        std::uint32_t* white = cell.bitmap.row(y);
        const std::uint32_t* black = onBlack.row(y);
        for (int x = 0; x < cw; ++x) {
            int difference = 0;
            for (int shift = 0; shift < 24; shift += 8)
                difference += int((white[x] >> shift) & 0xFF) - int((black[x] >> shift) & 0xFF);
            const int alpha = std::clamp(255 - (difference + 1) / 3, 0, 255);
            std::uint32_t out = std::uint32_t(alpha) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const int c = uncolored ? int((ink >> shift) & 0xFF) * alpha / 255
                                        : std::min(int((black[x] >> shift) & 0xFF), alpha);
                out |= std::uint32_t(c) << shift;
            }
            white[x] = out;
        }
    }
    return true;
}

FormXObject* asTilingPattern(PdfObject* object) {
    PdfObject* direct = object ? object->direct() : nullptr;
    return direct && direct->classKind() == kClassFormXObject ? static_cast<FormXObject*>(direct)
                                                              : nullptr;
}

}  // namespace

void paintShadingOperator(ContentInterpreter& in, PdfObject* object) {
    OutputDevice* device = in.device();
    if (!device || in.hidden() || !object)
        return;
    std::unique_ptr<Shading> shading = Shading::read(object);
    if (!shading)
        return;
    paintShading(*device, *shading, in.deviceMatrix(), false);
}

namespace {

bool paintPatternIn(ContentInterpreter& in, bool fill, const Area& area) {
    GraphicsState& g = in.graphicsState();
    OutputDevice* device = in.device();
    PdfObject* object = fill ? g.fillPatternObject.get() : g.strokePatternObject.get();
    PdfDict* pattern = asDict(object);
    if (!pattern)
        pattern = asStream(object);
    if (!device || !pattern)
        return false;
    Matrix matrix;
    if (PdfArray* m = asArray(pattern->get(names::Matrix)); m && m->count() == 6) {
        double v[6];
        for (int i = 0; i < 6; ++i) {
            PdfNumber* n = asNumber(m->at(i));
            v[i] = n && std::isfinite(n->realValue()) ? n->realValue() : 0;
        }
        setMatrix(matrix, v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    const Matrix toDevice = multiply(matrix, in.patternBase());
    const int patternType = asInt(entry(*pattern, u"/PatternType"), 0);
    if (patternType == 2) {
        std::unique_ptr<Shading> shading = Shading::read(pattern->get(names::Shading));
        if (!shading)
            return false;
        paintShading(*device, *shading, toDevice, true, area);
        return true;
    }
    FormXObject* form = asTilingPattern(object);
    if (patternType != 1 || !form)
        return false;
    Ref<FormXObject> held = Ref<FormXObject>::share(form);
    const bool uncolored = asInt(entry(*form, u"/PaintType"), 1) == 2;
    const DeviceColor* color = fill ? g.fillColor.get() : g.strokeColor.get();
    if (uncolored && !color)
        return false;
    // A cell drawn for the same pattern at the same matrix is drawn again
    // only once the cache has let go of it.
    TilingCellKey key;
    key.pattern = form;
    key.toDevice = toDevice;
    key.uncolored = uncolored;
    key.color = uncolored ? color->value() : 0;
    key.fillAlpha = g.fillAlpha;
    key.strokeAlpha = g.strokeAlpha;
    std::shared_ptr<const TilingCell> cell = in.tilingCells().find(key);
    if (!cell) {
        std::shared_ptr<TilingCell> made = std::make_shared<TilingCell>();
        if (!makeCell(in, *form, toDevice, uncolored ? color : nullptr, *made))
            return false;
        in.tilingCells().add(key, held, made);
        cell = std::move(made);
    }
    TilingFill tiles(*cell, toDevice);
    paintBands(
        *device,
        [&](ShadeBitmap& bitmap, IntPoint origin) {
            const std::uint64_t pixels =
                std::uint64_t(bitmap.width()) * std::uint64_t(bitmap.height());
            return device->chargeWork(WorkMeter::kImagePixelWork * pixels) &&
                   tiles.paint(bitmap, origin);
        },
        area.box, area.mask, area.maskOrigin,
        Bands{kSmallBandPixels, 2 * std::uint64_t(tiles.periodRows()), true});
    return true;
}

}  // namespace

bool paintPattern(ContentInterpreter& in, bool fill) {
    return paintPatternIn(in, fill, Area());
}

void paintPatternStroke(ContentInterpreter& in, Shape& path) {
    OutputDevice* device = in.device();
    if (!device)
        return;
    IntPoint low, high;
    path.BoundingBox(low, high);
    const LineStyle& style = device->GetLineStyle();
    const double reach =
        std::min(1e6, std::max(style.width, 1.0) * std::max(style.miterLimit, 1.0) / 2 + 2);
    const std::int64_t x0 = std::int64_t(low.x) - std::int64_t(reach);
    const std::int64_t y0 = std::int64_t(low.y) - std::int64_t(reach);
    const std::int64_t x1 = std::int64_t(high.x) + std::int64_t(reach) + 1;
    const std::int64_t y1 = std::int64_t(high.y) + std::int64_t(reach) + 1;
    IntRect box(clampCoord(x0), clampCoord(y0), clampCoord(x1 - x0), clampCoord(y1 - y0));
    if (!device->VisibleBox(box))
        return;
    // The stroke drawn black on white over the box, with the page's pen.
    ShadeBitmap mask;
    if (!mask.make(box.width, box.height))
        return;
    for (int y = 0; y < box.height; ++y)
        std::fill(mask.row(y), mask.row(y) + box.width, 0xFFFFFFFFu);
    {
        GdiDevice maskDevice(mask.dc(), IntPoint(box.width, box.height));
        maskDevice.setWorkMeter(device->workMeter());
        maskDevice.SetLineStyle(style);
        maskDevice.SetDashPattern(style.dash);
        DeviceColor black(0);
        maskDevice.SetStrokeColor(black);
        maskDevice.SelectStrokePen();
        const int mode = path.paintMode();
        path.setPaintMode(Shape::Stroke);
        path.Paint(IntPoint(-box.x, -box.y), maskDevice);
        path.setPaintMode(mode);
        device->setWorkMeter(maskDevice.workMeter());
    }
    Area area;
    area.box = &box;
    area.mask = &mask;
    area.maskOrigin = IntPoint(box.x, box.y);
    paintPatternIn(in, false, area);
}

void paintPatternMask(ContentInterpreter& in, ImageDict& image, bool withProgress) {
    OutputDevice* page = in.device();
    if (!page)
        return;
    // The unit square's box on the device.
    const Matrix& m = in.deviceMatrix();
    double x0 = m.e, y0 = m.f, x1 = m.e, y1 = m.f;
    for (const auto& [u, v] : {std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}}) {
        const double x = m.a * u + m.c * v + m.e, y = m.b * u + m.d * v + m.f;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    if (!std::isfinite(x0 + y0 + x1 + y1))
        return;
    const double bx = std::floor(std::max(x0, -1e9)) - 1, by = std::floor(std::max(y0, -1e9)) - 1;
    IntRect box(clampCoord(std::int64_t(bx)), clampCoord(std::int64_t(by)),
                clampCoord(std::int64_t(std::min(x1, 1e9) - bx) + 2),
                clampCoord(std::int64_t(std::min(y1, 1e9) - by) + 2));
    if (!page->VisibleBox(box))
        return;
    // The mask drawn black on white over the box, as the page would draw it.
    ShadeBitmap mask;
    if (!mask.make(box.width, box.height))
        return;
    for (int y = 0; y < box.height; ++y)
        std::fill(mask.row(y), mask.row(y) + box.width, 0xFFFFFFFFu);
    {
        GdiDevice maskDevice(mask.dc(), IntPoint(box.width, box.height));
        DeviceColor black(0);
        maskDevice.SetFillColor(black);
        GraphicsState& g = in.graphicsState();
        const Matrix savedBase = in.baseMatrix();
        const bool pattern = g.fillPattern;
        g.fillPattern = false;
        // The mask's drawing is no image a Type 3 glyph could be drawn from
        // again.
        KeptImage* keeper = in.imageKeeper();
        in.setImageKeeper(nullptr);
        in.setDevice(&maskDevice);
        in.setBaseMatrix(multiply(savedBase, Matrix{1, 0, 0, 1, -double(box.x), -double(box.y)}));
        drawImage(in, image, withProgress);
        in.setDevice(page);
        in.setBaseMatrix(savedBase);
        in.setImageKeeper(keeper);
        g.fillPattern = pattern;
    }
    Area area;
    area.box = &box;
    area.mask = &mask;
    area.maskOrigin = IntPoint(box.x, box.y);
    paintPatternIn(in, true, area);
}

void paintPatternInShape(ContentInterpreter& in, bool fill, Shape& shape, int rule) {
    OutputDevice* device = in.device();
    if (!device)
        return;
    device->SaveClip();
    device->ClipToShape(shape, rule);
    paintPattern(in, fill);
    device->RestoreClip();
}

}  // namespace vistrel
