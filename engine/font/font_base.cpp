#include "engine/font/font_base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/constants/setting_keys.h"
#include "engine/core/settings_store.h"
#include "engine/font/cover_span.h"
#include "engine/font/font_description.h"
#include "engine/render/raster/coverage_bitmap.h"
#include "engine/render/raster/output_device.h"

namespace vistrel {
namespace {

// A stored outline is reused while each normalised matrix term stays this
// close.
constexpr double kMatrixTolerance = 0.0001;
// Outlines are flattened with their upward chains reversed (every chain
// runs downward from its start) and their chains ordered left to right,
// the order crossings at one x keep.
constexpr int kOutlineFlags = Outline::DropEmptyAndReverse | Outline::OrderContours;
constexpr std::int32_t kDefaultAASize = 2;
constexpr std::int32_t kMaxAASize = 16;

const DoubleArray* widthsOf(const FontDescription& description) {
    const auto* simple = dynamic_cast<const SimpleFontDescription*>(&description);
    return simple ? &simple->widths() : nullptr;
}

bool drawsUpright(std::int32_t renderMode) {
    return renderMode == 8 || renderMode == 9;
}

bool near(double stored, double wanted) {
    return std::fabs(stored - wanted) <= kMatrixTolerance;
}

std::int32_t toInt32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// coverSpan for the rare spans a joint covers again: kept out of line, so
// that the walk over the crossings keeps the common one inline.
[[gnu::noinline]] void coverSpanAgain(std::uint8_t* row, std::int32_t width, double xa, double xb,
                                      std::int32_t step) {
    coverSpan(row, width, xa, xb, step);
}

// The first and the last pixel of a row with any coverage (found eight at a
// time), -1 when none has.
std::int32_t firstCovered(const std::uint8_t* row, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + x, sizeof word);
        if (word != 0)
            break;
    }
    for (; x < width; ++x) {
        if (row[x])
            return x;
    }
    return -1;
}

std::int32_t lastCovered(const std::uint8_t* row, std::int32_t width) {
    std::int32_t x = width;
    for (; x >= 8; x -= 8) {
        std::uint64_t word;
        std::memcpy(&word, row + x - 8, sizeof word);
        if (word != 0)
            break;
    }
    for (; x > 0; --x) {
        if (row[x - 1])
            return x - 1;
    }
    return -1;
}

// The pixel column, from the glyph origin, of the bitmap's first column: the
// margin column left of the pixel that holds the outline's left edge.
std::int64_t firstColumn(const Outline& outline, double k) {
    return toInt64(std::floor(outline.minX() * k)) - 1;
}

}  // namespace

FontBase::FontBase(const FontDescription& description, OutputDevice* device)
    : CachedGlyphRenderer(widthsOf(description), device) {
    FontBase::readOptions();
    setDecorations(std::uint8_t((description.isUnderline() ? kUnderline : 0) |
                                (description.isStrikeout() ? kStrikeout : 0)));
}

FontBase::~FontBase() = default;

void FontBase::readOptions() {
    // A missing value takes the default; a value of no known kind reads as
    // off and 0.
    SettingsStore& store = settingsStore();
    const SettingValue* edges = store.find(settings::FontSystem, settings::CacheEdges);
    cacheEdges_ = edges ? readSettingSwitch(edges, false) : true;
    cacheGlyphs_ =
        readSettingNumber(store.find(settings::FontSystem, settings::CacheGlyphs), 0) != 2;
    const SettingValue* threshold = store.find(settings::FontSystem, settings::CurveThreshold);
    curveThreshold_ = threshold ? readSettingNumber(threshold, 0) : 13;
}

void FontBase::description(WString& text) const {
    text.assign(text_);
}

bool FontBase::trimCache(int level) {
    if (!CachedGlyphRenderer::trimCache(level))
        return false;
    if (outlines_) {
        std::uint32_t code = 0;
        GlyphOutline* entry = nullptr;
        for (bool more = outlines_->first(code, entry); more; more = outlines_->next(code, entry)) {
            if (code != lastCode_)
                entry->edges.reset();
        }
    }
    return true;
}

GlyphOutline* FontBase::entryOf(std::uint16_t code) const {
    if (!outlines_)
        return nullptr;
    GlyphOutline* entry = outlines_->lookup(code);
    return entry ? entry : notdef_.get();
}

double FontBase::programAdvance(std::uint16_t code) {
    const GlyphOutline* entry = entryOf(code);
    if (!entry || !entry->path)
        return 0.0;
    // Scaled horizontally as the widths of the font dictionary are, since
    // it stands in for them.
    return entry->path->AdvanceWidth() * 0.001 * horizontalScale() * 0.01;
}

GlyphOutline* FontBase::getEdges(std::uint16_t code) {
    GlyphOutline* entry = entryOf(code);
    if (!entry || !entry->path)
        return nullptr;
    const double s = deviceSize();
    const Matrix& r = renderingMatrix();
    const double a = r.a / s, b = r.b / s, c = r.c / s, d = r.d / s;
    if (entry->edges && near(entry->a, a) && near(entry->b, b) && near(entry->c, c) &&
        near(entry->d, d))
        return entry;

    double m[4] = {a, b, c, d};
    if (drawsUpright(renderMode())) {
        const double upright[4] = {1.0, 0.0, 0.0, -1.0};
        std::copy(std::begin(upright), std::end(upright), m);
    }
    if (entry->edges) {
        entry->edges->Clear();
    } else {
        entry->edges.reset(new (std::nothrow) Outline());
        if (!entry->edges)
            return nullptr;
    }
    entry->edges->setCurrent(0, 0);
    entry->edges->Build(*entry->path, curveThreshold_, m, kOutlineFlags);
    return entry;
}

bool FontBase::appendGlyphOutline(std::uint16_t code, Shape& shape) {
    const GlyphOutline* entry = entryOf(code);
    if (!entry || !entry->path)
        return false;
    const Matrix& r = renderingMatrix();
    const double m[6] = {r.a, r.b, r.c, r.d, r.e, r.f};
    appendMappedPath(*entry->path, m, shape);
    return true;
}

bool FontBase::renderGlyph(std::uint16_t code, CachedGlyph& glyph) {
    lastCode_ = code;
    if (!outlines_)
        return false;
    // A code without an outline draws nothing and the text goes on.
    if (!entryOf(code))
        return true;
    const double s = deviceSize();
    if (!(s > 0.0) || !std::isfinite(s))
        return true;
    GlyphOutline* entry = getEdges(code);
    if (!entry)
        return false;
    const Outline& outline = *entry->edges;
    if (outline.contours().size() < 2)
        return true;
    if (drawsUpright(renderMode())) {
        entry->a = 1.0;
        entry->b = 0.0;
        entry->c = 0.0;
        entry->d = -1.0;
    } else {
        const Matrix& r = renderingMatrix();
        entry->a = r.a / s;
        entry->b = r.b / s;
        entry->c = r.c / s;
        entry->d = r.d / s;
    }

    // The bitmap holds the outline's box at the device size with a margin
    // of two pixels on each side; sizes are bounded before they become
    // integers.
    const double k = s / 1000.0;
    const double spanX = (double(outline.maxX()) - outline.minX()) * k;
    const double spanY = (double(outline.maxY()) - outline.minY()) * k;
    if (!(spanX + 4 <= kMaxGlyphSide) || !(spanY + 4 <= kMaxGlyphSide))
        return true;
    const std::int32_t width = 4 + std::int32_t(spanX);
    const std::int32_t height = 4 + std::int32_t(spanY);
    // With room for the last pixels of a row to be covered sixteen at once.
    coverage_.assign(std::size_t(width) * std::size_t(height) + 15, 0);
    scanConvert(outline, s, width, height);

    // Only the covered part becomes the glyph's bitmap: the margins and the
    // rows and columns nothing reached cost compositing time at every
    // showing and change no pixel.
    std::int32_t x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = coverage_.data() + std::size_t(y) * width;
        const std::int32_t first = firstCovered(row, width);
        if (first < 0)
            continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, lastCovered(row, width));
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < 0)
        return true;
    const std::int32_t cropWidth = x1 - x0 + 1, cropHeight = y1 - y0 + 1;
    std::unique_ptr<CoverageBitmap> bitmap =
        device() ? device()->NewCoverageBitmap(cropWidth, cropHeight)
                 : std::make_unique<CoverageBitmap>(cropWidth, cropHeight);
    if (!bitmap || !bitmap->isUsable() || bitmap->width() != cropWidth ||
        bitmap->height() != cropHeight)
        return false;
    for (std::int32_t y = 0; y < cropHeight; ++y) {
        std::memcpy(bitmap->data() + std::size_t(y) * cropWidth,
                    coverage_.data() + std::size_t(y0 + y) * width + x0, std::size_t(cropWidth));
    }

    // The bitmap's top-left corner from the glyph origin, in whole pixels:
    // the first pixel column and row the scan conversion fills (the margin
    // column and row included), moved to the covered part.
    const std::int64_t depth = -truncated(outline.minY() * k - 1) - y0;
    glyph.left = toInt32(firstColumn(outline, k) + x0);
    glyph.top = toInt32(truncated(s) - depth);
    glyph.baseline = toInt32(depth);
    glyph.bitmap = bitmap.release();
    return true;
}

void FontBase::scanConvert(const Outline& outline, double s, std::int32_t width,
                           std::int32_t height) {
    const std::int32_t aaSize =
        std::clamp(readSettingNumber(settingsStore().find(settings::FontSystem, settings::AASize),
                                     kDefaultAASize),
                   1, kMaxAASize);
    const std::int32_t step = 255 / aaSize;
    const double k = s / 1000.0;
    // Columns count from a whole pixel, so that glyphs keep their place
    // within a pixel: column 0 is the margin column left of the pixel that
    // holds the outline's left edge.
    const double origin = double(firstColumn(outline, k)) + 1;

    // Chains that only run sideways bound nothing. The others begin in the
    // order of their tops; a chain that has used its steps leaves.
    chains_.clear();
    ends_.clear();
    joints_.clear();
    for (const auto& contour : outline.contours()) {
        if (contour->orientation == 0 || contour->steps.empty())
            continue;
        // Until the chain begins, its place holds its last point.
        chains_.push_back(
            Chain{contour->steps.data(), contour->currentX, contour->currentY,
                  std::uint32_t(contour->steps.size()), 0, contour->startX, contour->startY,
                  contour->currentY, -1, -1,
                  std::uint64_t(chains_.size()) << 32 | std::uint32_t(contour->orientation)});
    }
    std::stable_sort(chains_.begin(), chains_.end(),
                     [](const Chain& a, const Chain& b) { return a.startY < b.startY; });
    // A contour that starts halfway down a side leaves two chains of one
    // direction there, the second beginning where the first ends: such a
    // pair shares a joint.
    for (std::size_t c = 0; c < chains_.size(); ++c) {
        const Chain& chain = chains_[c];
        ends_.push_back(ChainEnd{chain.x, chain.y, chain.direction(), c});
    }
    std::sort(ends_.begin(), ends_.end());
    for (std::size_t c = 0; c < chains_.size(); ++c) {
        Chain& chain = chains_[c];
        for (auto end =
                 std::lower_bound(ends_.begin(), ends_.end(),
                                  ChainEnd{chain.startX, chain.startY, chain.direction(), 0});
             end != ends_.end() && end->x == chain.startX && end->y == chain.startY &&
             end->direction == chain.direction();
             ++end) {
            Chain& before = chains_[end->chain];
            if (end->chain == c || before.endJoint >= 0)
                continue;
            before.endJoint = chain.startJoint = std::int32_t(joints_.size());
            joints_.push_back(Joint{std::numeric_limits<std::int64_t>::min(), 0});
            break;
        }
    }
    const std::size_t chainCount = chains_.size();
    std::size_t waiting = 0;
    // The chains under way, in the order they began.
    active_.resize(chainCount);
    Chain* active = active_.data();
    std::size_t activeCount = 0;

    // Sub-scanline y stands for the glyph ordinate 1000 y / (A s); every A
    // of them make one pixel row.
    const std::int64_t first = truncated(outline.minY() * k - 1) * aaSize;
    const std::int64_t last = 1 + truncated(double(outline.maxY()) * aaSize * k);
    const double unitsPerSub = 1000.0 / (aaSize * s);
    // At most one crossing a chain on a sub-scanline.
    crossings_.resize(chains_.size());
    std::int64_t row = 0;
    std::int32_t sub = 0;
    for (std::int64_t y = first; y <= last; ++y) {
        if (row >= height)
            break;
        const double ordinate = double(y) * unitsPerSub;
        const std::int64_t Y = truncated(ordinate > 0 ? ordinate + 0.5 : ordinate - 0.5);

        for (; waiting < chainCount && chains_[waiting].startY <= Y; ++waiting) {
            Chain& chain = active[activeCount++];
            chain = chains_[waiting];
            chain.x = chain.startX;
            chain.y = chain.startY;
        }
        Crossing* crossings = crossings_.data();
        std::size_t count = 0, kept = 0;
        for (std::size_t a = 0; a < activeCount; ++a) {
            Chain& chain = active[a];
            const Outline::Step* steps = chain.steps;
            const std::uint32_t stepCount = chain.stepCount;
            while (chain.step < stepCount && chain.y + steps[chain.step].dy < Y) {
                chain.x += steps[chain.step].dx;
                chain.y += steps[chain.step].dy;
                ++chain.step;
            }
            if (chain.step >= stepCount)
                continue;
            const Outline::Step& st = steps[chain.step];
            std::int64_t x = chain.x + st.dx;
            if (st.dy != 0 && st.dx == 0) {
                x = chain.x;
            } else if (st.dy != 0) {
                // Most products fit 32 bits, whose division is the faster one.
                const std::int64_t along = (Y - chain.y) * st.dx;
                x = chain.x + (along > INT32_MIN && along <= INT32_MAX
                                   ? std::int64_t(std::int32_t(along) / st.dy)
                                   : along / st.dy);
            }
            // The two chains of a joint cross its sub-scanline once, at the
            // left of their two crossings; the right one is kept as a joint.
            bool joint = false;
            if (chain.endJoint >= 0 && Y == chain.endY)
                joints_[std::size_t(chain.endJoint)] = Joint{Y, count};
            if (chain.startJoint >= 0 && Y == chain.startY) {
                const Joint& at = joints_[std::size_t(chain.startJoint)];
                if (at.y == Y) {
                    if (x < crossings[at.crossing].x)
                        std::swap(x, crossings[at.crossing].x);
                    joint = true;
                }
            }
            crossings[count].x = x;
            crossings[count].key = joint ? chain.key | Crossing::kJoint : chain.key;
            ++count;
            if (kept != a)
                active[kept] = chain;
            ++kept;
        }
        activeCount = kept;

        // Chains are ordered left to right only where they share rows (a
        // contour that starts halfway down a side leaves two chains there),
        // so the crossings are put in x order here. The few crossings come
        // mostly in order already: sorted by insertion. A crossing moves as
        // its two words, the way it was written, so that a load never waits
        // on stores of another width.
        for (std::size_t i = 1; i < count; ++i) {
            const std::int64_t x = crossings[i].x;
            const std::uint64_t key = crossings[i].key;
            std::size_t j = i;
            for (; j > 0 && (x < crossings[j - 1].x ||
                             (x == crossings[j - 1].x && key < crossings[j - 1].key));
                 --j) {
                crossings[j].x = crossings[j - 1].x;
                crossings[j].key = crossings[j - 1].key;
            }
            crossings[j].x = x;
            crossings[j].key = key;
        }
        // Outlines fill by the nonzero winding rule: a span runs from where
        // the sum of the directions crossed leaves zero to where it comes
        // back. Crossings at one x are taken together; where contours touch
        // there (one ends where the next begins) the span is cut, so that
        // each side covers its own part of the pixel.
        std::uint8_t* pixels = coverage_.data() + row * width;
        std::int64_t winding = 0;
        std::int64_t spanStart = 0;
        for (std::size_t i = 0; i < count;) {
            const std::int64_t x = crossings[i].x;
            // Most crossings stand alone at their x.
            if (i + 1 == count || crossings[i + 1].x != x) {
                if (!crossings[i].joint()) {
                    const std::int64_t after = winding + crossings[i].direction();
                    if (winding == 0) {
                        spanStart = x;
                    } else if (after == 0) {
                        coverSpan(pixels, width, double(spanStart) * k - origin + 1,
                                  double(x) * k - origin + 1, step);
                    }
                    winding = after;
                    ++i;
                    continue;
                }
            }
            const std::size_t group = i;
            std::int64_t up = 0, down = 0;
            bool joints = false;
            for (; i < count && crossings[i].x == x; ++i) {
                if (crossings[i].joint())
                    joints = true;
                else
                    (crossings[i].direction() > 0 ? up : down) += 1;
            }
            const bool reachesZero = winding > 0 ? down >= winding : up >= -winding;
            if (winding != 0 && reachesZero)
                coverSpan(pixels, width, double(spanStart) * k - origin + 1,
                          double(x) * k - origin + 1, step);
            const std::int64_t after = winding + up - down;
            if (after != 0 && reachesZero)
                spanStart = x;
            // Both chains of a joint reach its sub-scanline: within a span of
            // the joint's direction, its right crossing covers again from
            // there to the next crossing of the other direction.
            const int inside = after > 0 ? 1 : after < 0 ? -1 : 0;
            for (std::size_t g = group; joints && g < i && inside != 0; ++g) {
                if (!crossings[g].joint() || crossings[g].direction() != inside)
                    continue;
                for (std::size_t j = i; j < count; ++j) {
                    if (crossings[j].direction() == -inside) {
                        coverSpanAgain(pixels, width, double(x) * k - origin + 1,
                                       double(crossings[j].x) * k - origin + 1, step);
                        break;
                    }
                }
            }
            winding = after;
        }
        // Every aaSize sub-scanlines make one pixel row.
        if (++sub == aaSize) {
            sub = 0;
            ++row;
        }
    }
}

}  // namespace vistrel
