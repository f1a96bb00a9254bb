// The font of a composite (Type 0) font dictionary: its strings are cut into
// codes by the dictionary's encoding CMap and each code advances the text
// position by its CID's width (the word spacing after the one-byte code 32
// alone); in vertical writing (a CMap of /WMode 1) each code moves down
// the column by its CID's vertical advance instead, and its glyph is drawn
// from its horizontal origin, the CID's position vector before the text
// position. Each code's CID is drawn by the descendant's program renderer
// (cid_program.h) when there is one; else the code is drawn through a
// substitute font (the one the registry makes for the dictionary without this
// kind) by its /ToUnicode text, at the code in the substitute's encoding
// whose glyph names that text, and a code without such a glyph draws nothing.
// A dictionary whose CMap could not be read shows its strings through the
// substitute as they are.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/ref.h"
#include "engine/font/font_dict.h"
#include "engine/render/content/font_handle.h"
#include "engine/render/content/font_renderer.h"

namespace vistrel {

class CMap;
class CidWidths;
struct CharCode;

class CompositeFont final : public FontRenderer {
public:
    // Holds a reference on the dictionary and on the substitute's handle;
    // the program renderer (may be null) draws CIDs.
    CompositeFont(FontDict& dict, Ref<FontHandle> substitute,
                  std::unique_ptr<FontRenderer> program, OutputDevice* device);
    ~CompositeFont() override;

    FontEncoding* encoding() const override;
    bool attachDevice(OutputDevice* device, ContentInterpreter* interpreter) override;
    bool detachDevice() override;
    bool trimCache(int level) override;
    bool showString(const WString& text) override;
    void setForegroundFrom(const DeviceColor& color) override;
    void setBackgroundFrom(const DeviceColor& color) override;
    void setCharSpacing(double tc) override;
    void setWordSpacing(double tw) override;
    void setHorizontalScale(double tz) override;
    void setLeading(double tl) override;
    void setFontSize(double size) override;
    void setTextMatrix(const Matrix& tm, const Matrix* lm) override;
    void setRenderMode(std::int32_t mode) override;
    void setRise(double ts) override;
    void description(WString& text) const override;
    void strokeColorChanged() override;
    void fillColorChanged() override;
    void readOptions() override;
    bool writesVertically() const override;

private:
    // Draws the string's codes by their CIDs through the program renderer.
    bool showCids(const CMap& cmap, const WString& text);
    // The text matrix a CID's glyph is drawn at.
    Matrix glyphOrigin(const CidWidths& widths, std::uint32_t cid, bool vertical) const;
    // Moves the text position past a code.
    void advancePast(const CidWidths& widths, std::uint32_t cid, const CharCode& code,
                     bool vertical);
    // The substitute font, bound again when the registry took it; null when
    // none can be had.
    FontRenderer* substitute() const;
    // The substitute's code for a composite code: the code whose glyph
    // names the code's /ToUnicode text; 0 for none.
    char16_t substituteCode(std::uint32_t code);

    Ref<FontDict> dict_;
    Ref<FontHandle> substitute_;
    std::unique_ptr<FontRenderer> program_;
    // The substitute's codes by the Unicode value of their glyph names,
    // made on first use.
    std::map<char16_t, char16_t> codes_;
    bool codesMade_ = false;
};

}  // namespace vistrel
