/*
 * Draws glyphs for a font renderer by finding or rendering a coverage bitmap and compositing it
 * onto the output device. showGlyph keys a glyph by the four linear terms of the rendering matrix
 * times 1000, kept in keptMatrix_ between calls; drawGlyph keys it by the device size. Both go
 * through obtainGlyph, which asks the shared glyph cache first, then renders through the subclass
 * and offers the result to the cache. composite paints the bitmap in textColor_, and
 * drawDecorations adds the lines. readOptions ties the caching setting to purges of that cache.
 */
#include "engine/font/cached_glyph_renderer.h"

#include <cmath>
#include <limits>

#include "engine/constants/setting_keys.h"
#include "engine/core/settings_store.h"
#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/output_device.h"

namespace vistrel {
namespace {

// Key terms: x truncated toward zero; beyond the 32-bit range clamped to it,
// NaN 0.
std::int32_t truncToInt32(double x) {
    if (std::isnan(x))
        return 0;
    // The limits of int32 are exact as doubles, so this clamps cleanly: 1e300 * 1000 keys as the
    // int32 maximum and -infinity as the minimum.
    if (x >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (x <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(x);
}

bool drawsNothing(std::int32_t renderMode) {
    return renderMode == 3 || renderMode == 7;
}

bool drawsInForeground(std::int32_t renderMode) {
    return renderMode == 8 || renderMode == 9;
}

constexpr std::uint16_t kSpace = 32;
constexpr std::int32_t kCachingOff = 2;

}  // namespace

CachedGlyphRenderer::CachedGlyphRenderer(const DoubleArray* widths, OutputDevice* device)
    : FontRenderer(widths, device) {
    fillColorChanged();
    readOptions();
}

CachedGlyphRenderer::~CachedGlyphRenderer() {
    // This drops only the entries whose key holds this object's address.
    if (GlyphCache* cache = glyphCache())
        cache->removeFont(this);
}

GlyphKey CachedGlyphRenderer::matrixKey(std::uint16_t code, std::uint32_t* hash) {
    const Matrix& m = renderingMatrix();
    KeptMatrix& kept = keptMatrix_;
    // e and f are not compared, so a glyph that only moves the text origin reuses the key. A NaN
    // term never compares equal, so such a matrix is keyed anew for each glyph, still to 0. For
    // example, a text matrix term of 1 at size 10 gives a rendering term of 10, which keys as
    // 10000.
    if (!kept.made || m.a != kept.a || m.b != kept.b || m.c != kept.c || m.d != kept.d) {
        kept.made = true;
        kept.a = m.a;
        kept.b = m.b;
        kept.c = m.c;
        kept.d = m.d;
        kept.key = GlyphKey{truncToInt32(m.a * 1000),
                            truncToInt32(m.b * 1000),
                            truncToInt32(m.c * 1000),
                            truncToInt32(m.d * 1000),
                            0,
                            this};
        kept.baseHash = kept.key.baseHash();
    }
    // The per-matrix key is copied and only the code is changed; the hash mixes the code into the
    // kept base hash instead of hashing all the terms again.
    GlyphKey key = kept.key;
    key.code = code;
    if (hash)
        *hash = GlyphKey::hashWithCode(kept.baseHash, code);
    return key;
}

bool CachedGlyphRenderer::trimCache(int level) {
    if (GlyphCache* cache = glyphCache()) {
        if (level == 0) {
            // The purge reads only a to d from this key; the code passed here plays no part.
            const GlyphKey k = matrixKey(0);
            cache->purge(k.a, k.b, k.c, k.d, true);
        } else {
            cache->purge(0, 0, 0, 0, false);
        }
    }
    return true;
}

void CachedGlyphRenderer::readOptions() {
    cachingMode_ =
        readSettingNumber(settingsStore().find(settings::FontSystem, settings::CacheGlyphs), 0);
    if (cachingMode_ == 1)
        trimCache(0);
    else if (cachingMode_ == kCachingOff)
        trimCache(-1);
}

void CachedGlyphRenderer::fillColorChanged() {
    OutputDevice* dev = device();
    if (!dev || drawsInForeground(renderMode()))
        return;
    // When the colour cannot be made, read or converted, textColor_ keeps its earlier value.
    std::unique_ptr<DeviceColor> color = dev->NewColor();
    std::uint32_t value = 0;
    if (color && dev->GetFillColor(*color) && color->getValue(value))
        textColor_ = value;
}

bool CachedGlyphRenderer::obtainGlyph(const GlyphKey& key, std::uint32_t hash, std::uint16_t code,
                                      CachedGlyph& glyph, std::unique_ptr<CoverageBitmap>& owned) {
    GlyphCache* cache = glyphCache();
    if (cache && cache->lookup(key, hash, glyph))
        return true;
    glyph = CachedGlyph();
    const bool rendered = renderGlyph(code, glyph);
    // owned takes the bitmap whatever renderGlyph answered, because the bitmap belongs to the
    // caller either way. On failure, glyph.bitmap is cleared so the record points at nothing.
    owned.reset(glyph.bitmap);
    if (!rendered) {
        glyph.bitmap = nullptr;
        return false;
    }
    // A glyph without a bitmap (a space) is kept too: it is not rendered again.
    if (cachingMode_ != kCachingOff && cache && cache->insert(key, glyph))
        (void)owned.release();
    return true;
}

bool CachedGlyphRenderer::composite(const CachedGlyph& glyph, IntPoint p) {
    CoverageBitmap* bitmap = glyph.bitmap;
    OutputDevice* dev = device();
    if (!bitmap || !dev)
        return true;
    // A cached bitmap is shared by every later showing, so the colour and background are set again
    // before each composite.
    bitmap->setColor(textColor_);
    bitmap->setBackground(0xFFFFFF);
    bitmap->setReadBackground(true);
    // The composite honours the context's clip region alone: it is given
    // the device's clip for the glyph's box.
    const ClipRegionScope clip(*dev, IntRect(p.x, p.y, bitmap->width(), bitmap->height()));
    if (clip.hidden())
        return true;
    return bitmap->Composite(p, *dev);
}

void CachedGlyphRenderer::drawDecorations(std::int32_t x0, std::int32_t x1, std::int32_t underlineY,
                                          std::int32_t strikeoutY, std::uint32_t color,
                                          bool restoreFill) {
    OutputDevice* dev = device();
    if (!dev)
        return;
    std::unique_ptr<DeviceColor> lineColor = dev->NewColor();
    std::unique_ptr<DeviceColor> savedFill = dev->NewColor();
    std::unique_ptr<DeviceColor> savedStroke = dev->NewColor();
    if (!lineColor || !savedFill || !savedStroke)
        return;
    lineColor->setValue(color);
    // Both colours are saved before they are overwritten so they can be put back after the lines
    // are drawn.
    dev->GetFillColor(*savedFill);
    dev->GetStrokeColor(*savedStroke);
    dev->SetFillColor(*lineColor);
    // Lines are drawn with the stroke pen: it takes the colour for them.
    dev->SetStrokeColor(*lineColor);
    if (decorations_ & kUnderline)
        dev->Line(IntPoint(x0, underlineY), IntPoint(x1, underlineY));
    if (decorations_ & kStrikeout)
        dev->Line(IntPoint(x0, strikeoutY), IntPoint(x1, strikeoutY));
    dev->SetStrokeColor(*savedStroke);
    if (restoreFill)
        dev->SetFillColor(*savedFill);
}

bool CachedGlyphRenderer::showGlyph(std::uint16_t code) {
    if (drawsNothing(renderMode()))
        return FontRenderer::showGlyph(code);

    CachedGlyph glyph;
    std::unique_ptr<CoverageBitmap> owned;
    std::uint32_t hash = 0;
    const GlyphKey key = matrixKey(code, &hash);
    if (!obtainGlyph(key, hash, code, glyph, owned))
        return false;
    const Matrix& m = renderingMatrix();
    const bool drawn =
        composite(glyph, IntPoint(roundCoord(m.e + glyph.left), roundCoord(m.f - glyph.baseline)));
    // A bitmap the cache did not take goes now; one lent by the cache stays.
    owned.reset();

    if (decorations_ && code != kSpace) {
        const double w = roundedWidth(code);
        // At f 10 and size 10 the underline sits at y 12 and the strike-out at 10 - 3 = 7. A width
        // of 0.5 at size 10 runs the lines from x 2 to 7.
        drawDecorations(roundCoord(m.e), roundCoord(m.e + w), roundCoord(m.f + 2.0),
                        roundCoord(m.f - deviceSize() * 0.3), textColor_, true);
    }
    // The advance comes after drawing, and a failed composite still advances. Only a failed
    // rendering, which returned earlier, leaves the position where it was.
    const bool advanced = FontRenderer::showGlyph(code);
    return advanced && drawn;
}

bool CachedGlyphRenderer::drawGlyph(std::uint16_t code, IntPoint point) {
    if (renderMode() == 9)
        clearBox(point.x, point.y, roundedWidth(code));

    // Both diagonal terms are positive here, unlike the flipped text matrix, so size 10 keys as
    // 10000, 0, 0, 10000 and never meets showGlyph's entries for the same size.
    const std::int32_t s = truncToInt32(deviceSize() * 1000);
    CachedGlyph glyph;
    std::unique_ptr<CoverageBitmap> owned;
    const GlyphKey key{s, 0, 0, s, code, this};
    if (!obtainGlyph(key, key.hash(), code, glyph, owned))
        return false;

    std::uint32_t value = 0;
    // The foreground colour is written into textColor_ and stays there for later glyphs until
    // fillColorChanged replaces it.
    if (drawsInForeground(renderMode()) && foreground() && foreground()->getValue(value))
        textColor_ = value;
    const bool drawn = composite(glyph, point + IntPoint(glyph.left, glyph.top));
    owned.reset();

    if (decorations_ && code != kSpace && foreground() && foreground()->getValue(value)) {
        // The sums are taken in 64 bits so extreme points and offsets do not overflow before
        // clampCoord brings them back into range.
        const std::int64_t baseline = std::int64_t(point.y) + glyph.top + glyph.baseline;
        const std::int32_t x1 = clampCoord(std::int64_t(point.x) + roundedWidth(code));
        drawDecorations(point.x, x1, clampCoord(baseline + 2),
                        clampCoord(baseline - roundCoord(deviceSize() * 0.3)), value, false);
    }
    return drawn;
}

}  // namespace vistrel
