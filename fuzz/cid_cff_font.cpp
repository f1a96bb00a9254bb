// Compact font programs of CIDFontType0 descendants: CID-keyed, name-keyed
// or inside an OpenType font. The first byte chooses the device size, the
// rest is the program. A program that loads has the glyphs of the first CIDs
// and of a range further up (where the fixtures' charsets put their CIDs)
// built and scan-converted upright, turned and in render mode 8, the
// outlines trimmed between the passes.
#include <cstddef>
#include <cstdint>

#include "engine/core/streams.h"
#include "engine/font/cid_cff_font.h"
#include "engine/font/font_description.h"
#include "engine/font/font_registry.h"
#include "engine/render/raster/coverage_bitmap.h"
#include "fuzz/fuzz_input.h"

using namespace vistrel;

namespace {

void drawCids(CidCffFont& font) {
    auto draw = [&font](std::uint16_t cid) {
        CachedGlyph glyph;
        font.renderGlyph(cid, glyph);
        delete glyph.bitmap;
        (void)font.programAdvance(cid);
    };
    for (std::uint16_t cid = 0; cid < 24; ++cid)
        draw(cid);
    for (std::uint16_t cid = 100; cid < 160; ++cid)
        draw(cid);
    draw(65535);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fontStaticObjects().buildAll();
        return true;
    }();
    (void)started;

    fuzz::FuzzInput in(data, size);
    const double deviceSize = 1 + in.byte() % 48;
    Type1FontDescription description;
    CidCffFont font(description, nullptr);
    MemoryInputStream stream(in.data(), in.size());
    if (!font.loadProgram(&stream))
        return 0;
    font.setFontSize(deviceSize);
    font.setTextMatrix(Matrix{1, 0, 0, -1, 10, 10}, nullptr);
    drawCids(font);
    font.setTextMatrix(Matrix{0.6, 0.8, 0.8, -0.6, 10, 10}, nullptr);
    drawCids(font);
    font.trimCache(-1);
    font.setRenderMode(8);
    drawCids(font);
    return 0;
}
