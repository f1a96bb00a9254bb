// GetGlyphOutlineA and GetGlyphOutlineW: the outline of a glyph as text
// output draws it, written as the records of the Bezier format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_font.h"
#include "platform/gdi/freetype_calls.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scaled_font.h"

#include <freetype/ftoutln.h>

namespace win {
namespace {

// Whole part plus the fraction over 65536, so value -1 with fract 0x8000 reads as -0.5.
double fixedValue(FIXED f) {
    return f.value + f.fract / 65536.0;
}

// A 16.16 number, kept within its range.
FIXED toFixed(double v) {
    // Clamping to ±32767 keeps the whole part inside the short field, and NaN or infinity becomes
    // 0; for example, 1.5 scales to 98304, giving value 1 and fract 0x8000.
    const double limit = 32767.0;
    v = std::isfinite(v) ? std::fmax(-limit, std::fmin(limit, v)) : 0.0;
    const long long whole = std::llround(v * 65536.0);
    FIXED f;
    f.value = short(whole >> 16);
    f.fract = WORD(whole & 0xFFFF);
    return f;
}

// Writes the records of a decomposed outline into a byte buffer: each
// contour a header, then one record for every run of lines or of curves.
class RecordWriter {
public:
    // Keeps the matrix as doubles, so point() maps (x, y) to (a·x + c·y, b·x + d·y).
    RecordWriter(const MAT2& m)
        : a_(fixedValue(m.eM11)),
          b_(fixedValue(m.eM12)),
          c_(fixedValue(m.eM21)),
          d_(fixedValue(m.eM22)) {}

    // Closes the previous contour's size before starting a header here, and remembers the pen
    // position for a later conicTo.
    void moveTo(const FT_Vector& p) {
        endContour();
        header_ = bytes_.size();
        TTPOLYGONHEADER h{};
        h.dwType = TT_POLYGON_TYPE;
        h.pfxStart = point(p);
        append(&h, sizeof h);
        current_ = p;
    }
    // Consecutive lines share one line record, because record() keeps an open record of the same
    // kind.
    void lineTo(const FT_Vector& p) {
        record(TT_PRIM_LINE);
        addPoint(p);
        current_ = p;
    }
    // A quadratic curve raised to a cubic one.
    void conicTo(const FT_Vector& c, const FT_Vector& p) {
        // Each cubic control point lies two thirds of the way from an end point toward the conic
        // control; from (0,0) through (96,192) to (192,0) this gives (64,128) and (128,128), with
        // integer division truncating.
        const FT_Vector c1{current_.x + (c.x - current_.x) * 2 / 3,
                           current_.y + (c.y - current_.y) * 2 / 3};
        const FT_Vector c2{p.x + (c.x - p.x) * 2 / 3, p.y + (c.y - p.y) * 2 / 3};
        cubicTo(c1, c2, p);
    }
    // Consecutive cubics extend one spline record, so its point count grows by three each time.
    void cubicTo(const FT_Vector& c1, const FT_Vector& c2, const FT_Vector& p) {
        record(TT_PRIM_CSPLINE);
        addPoint(c1);
        addPoint(c2);
        addPoint(p);
        current_ = p;
    }
    // Must follow the whole decomposition, since only it writes the last contour's size; the
    // reference points into this writer.
    const std::vector<unsigned char>& finish() {
        endContour();
        return bytes_;
    }

private:
    // Marks that no contour header or record is open.
    static constexpr std::size_t kNone = std::size_t(-1);

    // Outline points are in 1/64 pixels.
    POINTFX point(const FT_Vector& p) const {
        // 26.6 units become pixels, so 96 becomes 1.5 before the matrix applies.
        const double x = double(p.x) / 64, y = double(p.y) / 64;
        return POINTFX{toFixed(a_ * x + c_ * y), toFixed(b_ * x + d_ * y)};
    }
    void append(const void* data, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), b, b + size);
    }
    // Continues the open record when it is of the kind, else opens one.
    void record(WORD kind) {
        // endContour clears record_, so each contour opens a fresh record even when the kind
        // repeats.
        if (record_ != kNone && kind_ == kind)
            return;
        record_ = bytes_.size();
        kind_ = kind;
        // The kind, then a point count of zero that addPoint raises with each point.
        const WORD fields[2] = {kind, 0};
        append(fields, sizeof fields);
    }
    void addPoint(const FT_Vector& p) {
        const POINTFX fx = point(p);
        append(&fx, sizeof fx);
        WORD count;
        // The count is reached by offset and copied bytewise because bytes_ may reallocate and the
        // offset need not be aligned.
        std::memcpy(&count, bytes_.data() + record_ + sizeof(WORD), sizeof count);
        ++count;
        std::memcpy(bytes_.data() + record_ + sizeof(WORD), &count, sizeof count);
    }
    void endContour() {
        if (header_ != kNone) {
            // The size counts from the start of the header to the end of the buffer, so it
            // includes the header and all its records.
            const DWORD cb = DWORD(bytes_.size() - header_);
            std::memcpy(bytes_.data() + header_, &cb, sizeof cb);
        }
        header_ = record_ = kNone;
    }

    double a_, b_, c_, d_;
    std::vector<unsigned char> bytes_;
    std::size_t header_ = kNone;
    std::size_t record_ = kNone;
    WORD kind_ = 0;
    // Pen position, needed to raise a conic from the point where the previous segment ended.
    FT_Vector current_{};
};

// The user pointer is always the writer passed to outlineDecompose in records().
RecordWriter& writerOf(void* user) {
    return *static_cast<RecordWriter*>(user);
}

// The records of a glyph's outline.
std::vector<unsigned char> records(const font::ScaledFont::Glyph& g, const MAT2& m) {
    RecordWriter writer(m);
    // Decomposition runs on a view of a copy, leaving g.outline itself out of the call.
    font::Outline copy = g.outline;
    FT_Outline v = copy.view();
    FT_Outline_Funcs funcs{};
    // Capture-less lambdas convert to the plain function pointers FreeType expects, and returning
    // 0 lets decomposition go on.
    funcs.move_to = [](const FT_Vector* to, void* user) {
        writerOf(user).moveTo(*to);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        writerOf(user).lineTo(*to);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        writerOf(user).conicTo(*c, *to);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        writerOf(user).cubicTo(*c1, *c2, *to);
        return 0;
    };
    // An outline without points skips decomposition and yields an empty buffer.
    if (v.n_points > 0)
        font::ftCalls().outlineDecompose(&v, &funcs, &writer);
    return writer.finish();
}

}  // namespace

namespace {

// What both calls answer for a glyph and its advance.
DWORD answer(const font::ScaledFont::Glyph* g, LONG advance, UINT format,
             GLYPHMETRICS* metrics, DWORD size, void* buffer, const MAT2& matrix) {
    if (!g)
        return GDI_ERROR;
    if (metrics) {
        *metrics = GLYPHMETRICS{};
        // The black box is at least 1 by 1, so a glyph with left equal to right still reports a
        // width of 1.
        metrics->gmBlackBoxX = UINT(std::max(1L, g->right - g->left));
        metrics->gmBlackBoxY = UINT(std::max(1L, g->top - g->bottom));
        metrics->gmptGlyphOrigin = POINT{LONG(g->left), LONG(g->top)};
        // Only the horizontal advance is set; gmCellIncY stays 0.
        metrics->gmCellIncX = short(advance);
    }
    if (format == GGO_METRICS)
        return 0;
    const std::vector<unsigned char> data = records(*g, matrix);
    // A null buffer or zero size asks for the needed byte count, though the records are still
    // built to measure it.
    if (!buffer || size == 0)
        return DWORD(data.size());
    // A buffer too small gets GDI_ERROR, and nothing is copied.
    if (size < data.size())
        return GDI_ERROR;
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return DWORD(data.size());
}

}  // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT byte, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix) {
    DcObject* dc = findDc(hdc);
    // format must equal one kind exactly, so the glyph-index flag is refused here, and byte values
    // above 0xFF are refused.
    if (!dc || !matrix || (format != GGO_METRICS && format != GGO_BEZIER) || byte > 0xFF)
        return GDI_ERROR;
    font::ScaledFont* f = selectedScaledFont(*dc);
    const font::ScaledFont::Glyph* g = f ? f->glyphOfByte(std::uint8_t(byte)) : nullptr;
    return answer(g, g ? f->advance(std::uint8_t(byte)) : 0, format, metrics, size, buffer,
                  *matrix);
}

DWORD GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix) {
    DcObject* dc = findDc(hdc);
    // The glyph-index flag is stripped before checking the kind; indices may reach 0xFFFF and
    // characters 0x10FFFF.
    const UINT kind = format & ~GGO_GLYPH_INDEX;
    const bool byIndex = (format & GGO_GLYPH_INDEX) != 0;
    if (!dc || !matrix || (kind != GGO_METRICS && kind != GGO_BEZIER) ||
        character > (byIndex ? 0xFFFFu : 0x10FFFFu))
        return GDI_ERROR;
    font::ScaledFont* f = selectedScaledFont(*dc);
    if (!f)
        return GDI_ERROR;
    // The advance is looked up even when no glyph is found, but answer then returns GDI_ERROR.
    if (byIndex)
        return answer(f->glyphOfIndex(character), f->glyphAdvance(character), kind, metrics, size,
                      buffer, *matrix);
    // A character maps to an index first, and the advance is only read when that index has a
    // glyph.
    const unsigned index = f->glyphOfChar(char32_t(character));
    const font::ScaledFont::Glyph* g = f->untransformedGlyph(index);
    return answer(g, g ? f->glyphAdvance(index) : 0, kind, metrics, size, buffer, *matrix);
}

}  // namespace win
