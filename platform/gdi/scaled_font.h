// A logical font made real: the face chosen for it, its pixel size, the
// synthetic styles the face lacks, its metrics, and the glyphs it has
// rendered. Internal to the stand-in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi/font_face.h"
#include "platform/gdi/gdi_font.h"

namespace win {
struct DcObject;
struct BitmapObject;
}  // namespace win

namespace win::font {

// Larger fonts are measured but never drawn: sizes come from documents.
constexpr double kMaxPixelSize = 10000;
// Synthetic styles: emboldening by a 24th of the em, and a 12-degree slant.
constexpr double kBoldStrength = 1.0 / 24;
constexpr double kObliqueSlant = 0.21256;

class ScaledFont {
public:
    // Null when no face can be found for the request.
    static std::unique_ptr<ScaledFont> create(const LOGFONTA& lf);

    const TEXTMETRICA& metrics() const { return metrics_; }
    const FaceInfo& faceInfo() const { return face_->info(); }
    // Advance of a byte of text, whole pixels.
    LONG advance(std::uint8_t byte) const { return advances_[byte]; }
    // Draws text with the top left of its cell at (x, y), in `color`, over
    // what the bitmap holds, within the device context's clip region; the
    // context's world transform maps the text to the bitmap.
    // Answers the rectangle of the pixels it may have changed (empty when
    // none).
    RECT draw(const DcObject& dc, BitmapObject& bm, int x, int y, const std::uint8_t* text,
              std::size_t count, COLORREF color);
    // The same for glyphs by index, each with its advance.
    RECT drawGlyphs(const DcObject& dc, BitmapObject& bm, int x, int y, const unsigned* glyphs,
                    const LONG* advances, std::size_t count, COLORREF color);
    // The glyph for a Unicode character (0: the missing glyph) and the
    // advance of a glyph, whole pixels, as the bytes' advances are made.
    unsigned glyphOfChar(char32_t c) const { return face_->glyphForChar(c); }
    LONG glyphAdvance(unsigned glyph) const;

    // A glyph in device pixels: outline in 1/64 pixels, y up, relative to
    // the glyph's origin on the baseline, and its box in whole pixels.
    struct Glyph {
        Outline outline;
        long left = 0, bottom = 0, right = 0, top = 0;
        // Coverage over the box, rows from the top: small glyphs keep it
        // from their first draw that cannot go straight into the bitmap.
        std::vector<std::uint8_t> coverage;
        bool small = false;
        // Drawn once without keeping the coverage.
        bool drawn = false;
        bool empty() const { return outline.points.empty(); }
    };

    // The glyph ExtTextOutA draws for a byte; null when the font draws none
    // (too large to draw).
    const Glyph* glyphOfByte(std::uint8_t byte) {
        return drawable_ ? &glyph(face_->glyphForByte(byte)) : nullptr;
    }
    // The glyph of an index as text output draws it without a world
    // transform (the glyphs kept for one go); null when the font draws none.
    const Glyph* untransformedGlyph(unsigned index) {
        if (!drawable_)
            return nullptr;
        if (!linearIsIdentity()) {
            glyphs_.clear();
            linear_ = {1, 0, 0, 1};
        }
        return &glyph(index);
    }
    // The glyph ExtTextOutW draws for a glyph index; null as above.
    const Glyph* glyphOfIndex(unsigned index) { return drawable_ ? &glyph(index) : nullptr; }

private:
    ScaledFont() = default;
    Glyph& glyph(unsigned index);
    // Draws count glyphs: glyphAt(i) gives glyph i's index and advance.
    template <class GlyphAt>
    RECT drawEach(const DcObject& dc, BitmapObject& bm, int x, int y, std::size_t count,
                  COLORREF color, GlyphAt glyphAt);

    std::shared_ptr<Face> face_;
    double em_ = 0;      // pixels
    double scale_ = 0;   // pixels per font unit
    double scaleX_ = 0;  // the same along the baseline (lfWidth)
    bool drawable_ = false;
    bool bold_ = false;
    LONG boldExtra_ = 0;  // pixels emboldening adds to each advance
    bool oblique_ = false;
    bool underline_ = false;
    bool strikeout_ = false;
    double cos_ = 1, sin_ = 0;  // baseline direction, counter-clockwise
    // The linear part of the world transform the kept glyphs were made for
    // (eM11, eM12, eM21, eM22).
    std::array<double, 4> linear_{1, 0, 0, 1};
    bool linearIsIdentity() const { return linear_ == std::array<double, 4>{1, 0, 0, 1}; }
    TEXTMETRICA metrics_{};
    std::array<LONG, 256> advances_{};
    std::unordered_map<unsigned, Glyph> glyphs_;
};

}  // namespace win::font

namespace win {
// The font selected into a context, made real on first use; null when no
// face can be found.
font::ScaledFont* selectedScaledFont(const DcObject& dc);
}  // namespace win
