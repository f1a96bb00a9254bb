#include "engine/font/cid_truetype_program.h"

#include <algorithm>

#include "engine/constants/name_constants.h"
#include "engine/font/font_description.h"
#include "engine/font/font_descriptor.h"
#include "engine/font/font_dict.h"
#include "engine/font/gdi_truetype_renderer.h"
#include "engine/parser/pdf_stream.h"

namespace vistrel {
namespace {

// One entry for every CID of 16 bits.
constexpr std::size_t kMaxMapBytes = std::size_t(2) << 16;

}  // namespace

std::shared_ptr<const std::vector<std::uint16_t>> readCidToGidMap(PdfObject* map) {
    PdfStream* stream = asStream(map);
    if (!stream)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    if (stream->open()) {
        std::uint8_t block[8192];
        while (bytes.size() < kMaxMapBytes) {
            const std::int64_t n = stream->read(block, sizeof block);
            if (n <= 0)
                break;
            const std::size_t kept = std::min(std::size_t(n), kMaxMapBytes - bytes.size());
            bytes.insert(bytes.end(), block, block + kept);
        }
        stream->close();
    }
    auto glyphs = std::make_shared<std::vector<std::uint16_t>>(bytes.size() / 2);
    for (std::size_t i = 0; i < glyphs->size(); ++i)
        (*glyphs)[i] = std::uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return glyphs;
}

std::unique_ptr<FontRenderer> loadCidTrueTypeProgram(FontDict& descendant, OutputDevice* device) {
    FontDescriptorDict* descriptor = fontDescriptorOf(descendant);
    FontProgram* program = descriptor ? descriptor->program() : nullptr;
    if (!program || program->programKind() != FontProgram::kTrueType)
        return nullptr;
    TrueTypeFontDescription description;
    description.holdProgram(program);
    // The face is named after the leading letters, digits and "+" of
    // /BaseFont ("ABCDEF+Serif" of "/ABCDEF+Serif-Bold"): the program's
    // glyphs are drawn as they are, never given a style the name tells.
    // The program is installed under a name of its own whatever that is.
    WString& name = description.name();
    if (PdfName* base = asName(descendant.get(names::BaseFont))) {
        const WString& text = base->textValue();
        std::int32_t end = 1;
        while (end < text.size()) {
            const char16_t c = text.at(end);
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                  (c >= u'0' && c <= u'9') || c == u'+'))
                break;
            ++end;
        }
        if (end > 1)
            name.assign(text.substr(1, end - 1));
    }
    if (name.empty())
        name.assignText(u"CIDFont");
    description.avgWidth = descriptor->avgWidth() * 0.001;
    description.maxWidth = descriptor->maxWidth() * 0.001;
    description.ascent = descriptor->ascent() * 0.001;
    description.descent = -double(descriptor->descent()) * 0.001;
    // The glyphs are drawn by the system at the device size, whatever
    // "FontSystem"/"UseTTCache" says: the supersampled glyph cache renders
    // each glyph at sixteen times its pixels, which the many glyphs of
    // composite fonts (a CJK page holds hundreds, most drawn once) never pay
    // back, and the system keeps the coverage of small glyphs itself.
    auto font = std::make_unique<GdiTrueTypeRenderer>(description, device);
    // A system face chosen by name would draw other glyphs at these indices.
    if (!font->isUsable() || !font->installed())
        return nullptr;
    font->drawByGlyphIndex(readCidToGidMap(descendant.get(names::CIDToGIDMap)));
    return font;
}

}  // namespace vistrel
