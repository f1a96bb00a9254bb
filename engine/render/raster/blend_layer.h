// Compositing with alpha on a device context. A layer keeps the pixels of a
// box as they were before something was drawn there (the backdrop); what is
// drawn goes onto the page as ever, and when the layer ends each changed
// pixel becomes the backdrop blended with what was drawn, by the layer's
// constant alpha times its mask at that pixel, through a blend mode. A mask
// is taken from pixels drawn into the box for it (a soft mask's group, an
// image's soft mask drawn as grey), after which the backdrop comes back.
// The pixels move between the page and the layer with BitBlt through
// 32-bit DIB sections of the box's size, no larger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/render/raster/geometry.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
};

// The mode of a name without its solidus ("Multiply"); Normal for
// "Compatible" and for names the painting model does not know.
BlendMode blendModeNamed(std::u16string_view name);

// The blend of a source colour over a backdrop colour (red, green, blue,
// 0 to 255 each) in a mode.
void blendColors(BlendMode mode, const std::uint8_t backdrop[3], const std::uint8_t source[3],
                 std::uint8_t out[3]);

// How a mask is read from the pixels drawn for it.
enum class MaskSource : std::uint8_t {
    Luminosity,  // the grey value of each pixel
    Alpha,       // the coverage of what was drawn over black and over white
};

class BlendLayers {
public:
    // Layers open at once at most, and the bytes they may hold in all: a
    // layer past either is not made, and its drawing goes onto the page as
    // if it were opaque.
    static constexpr std::size_t kMaxDepth = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{192} << 20;
    // The bytes isolated groups may keep of their passes besides (counted
    // apart, so that each pass opens the same layers).
    static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;

    BlendLayers() = default;
    ~BlendLayers();
    BlendLayers(const BlendLayers&) = delete;
    BlendLayers& operator=(const BlendLayers&) = delete;

    // Opens a layer over the box (already within the context's bitmap and
    // not empty), keeping its backdrop; false, opening nothing, when it
    // cannot be kept.
    bool begin(win::HDC dc, const IntRect& box);
    std::size_t depth() const { return layers_.size(); }

    // Paints the newest layer's box in one colour (the backdrop of a mask's
    // drawing).
    bool fillBox(win::HDC dc, win::COLORREF color);
    // Keeps what was drawn in the box over black, for an alpha mask whose
    // drawing over white follows.
    bool keepBlackPass(win::HDC dc);
    // Multiplies the newest layer's mask by the pixels drawn in the box since
    // (mapped by `transfer`, 256 values, when given), then puts the backdrop
    // back.
    bool takeMask(win::HDC dc, MaskSource source, const std::uint8_t* transfer);

    // The colour an image's soft mask was premultiplied with (/Matte): what
    // was drawn is taken as that colour blended over it by the mask.
    void setMatte(win::COLORREF matte);

    // The newest layer holds a transparency group. A knockout group's
    // elements each blend with the group's backdrop, not with the elements
    // before them; a group nested in it is drawn over that backdrop and
    // knocks out what is under it where it draws. An isolated group is
    // drawn over nothing: its drawing goes first over black, then (after
    // isolatedWhitePass) over white, and the two give its colour and
    // coverage. An element within it that blends in a mode is composited
    // as in the normal mode in those passes, which gives the group's
    // coverage before each such element; a third pass over black (after
    // exactPass) then blends each with the group's colour by that
    // coverage.
    // True when the group is drawn isolated: not past kMaxIsolated isolated
    // groups open at once, each drawing its content twice or thrice.
    static constexpr std::ptrdiff_t kMaxIsolated = 4;
    bool setGroup(win::HDC dc, bool isolated, bool knockout);
    // Whether one more group may be drawn isolated.
    bool mayIsolate() const;
    // Whether the newest layer is a knockout group: a group drawn in it
    // needs a layer of its own.
    bool inKnockout() const;
    bool isolatedWhitePass(win::HDC dc);
    // Whether the isolated group, past its white pass, has elements that
    // blend in a mode: its content is to be drawn a third time.
    bool wantsExactPass() const;
    // Starts the third pass; false (the white pass stays the last one)
    // when it cannot be kept.
    bool exactPass(win::HDC dc);
    // An isolated group within an isolated one gives the same colour and
    // coverage in each pass of the outer one: those of the first pass are
    // kept, and in the later passes the group is put back from them
    // (true: its content is not to be drawn).
    bool replayGroup(win::HDC dc);

    // Closes the newest layer: what was drawn since it opened is blended
    // over its backdrop with alpha (0 to 1) times its mask, in the mode.
    void end(win::HDC dc, double alpha, BlendMode mode);

private:
    struct Dib {
        win::HBITMAP bitmap;
        win::HDC dc;
        win::HGDIOBJ old;
        std::uint8_t* bits = nullptr;
        int bytesPerPixel = 0;
        std::size_t stride = 0;
        int width = 0, height = 0;

        bool make(win::HDC like, int width, int height, int bitsPerPixel);
        void free();
        ~Dib() { free(); }
    };
    struct Layer {
        IntRect box;
        std::unique_ptr<Dib> backdrop;
        Dib drawn;                        // made when the page's pixels cannot be reached
        std::vector<std::uint8_t> mask;   // empty: all 255
        std::vector<std::uint8_t> black;  // the black pass of an alpha mask
        std::size_t bytes = 0;
        bool matted = false;
        win::COLORREF matte = 0;
        bool group = false;  // holds a transparency group
        bool knockout = false;
        bool isolated = false;
        bool overKnockout = false;   // a group drawn over a knockout group's backdrop
        std::uint8_t passColor = 0;  // an isolated group's fill: 0 or 255
        std::uint8_t blank[4] = {};  // a pixel of that fill
        int pass = 0;                // an isolated group's: black, white, exact
        // An isolated group's elements that blend in a mode, in the order
        // they end in each pass: the pixels under each in the black pass,
        // then the group's coverage there.
        struct Under {
            IntRect box;
            std::vector<std::uint8_t> pixels;
        };
        std::vector<Under> under;
        std::size_t nextUnder = 0;   // the element that ends next
        bool underClosed = false;    // no more kept: later ones blend as before
        std::vector<std::uint8_t> coverage;  // the group's, for the exact pass
        // The isolated groups drawn in it in its first pass, in order:
        // blue, green, red over black and coverage, a pixel in four bytes.
        std::vector<Under> groups;
        std::size_t nextGroup = 0;
        std::size_t groupIndex = SIZE_MAX;  // its place among its parent's
        std::size_t keptBytes = 0;          // of under, coverage and groups

        // An isolated group's next pass: over white (1) or black (2).
        void startPass(int next);
    };
    // Where the box's pixels as drawn are read and blended: the page's own
    // pixels, or a copy in the layer's drawn bitmap (copied set).
    struct Pixels {
        std::uint8_t* first = nullptr;
        std::ptrdiff_t step = 0;
        int bytesPerPixel = 0;
        win::HBITMAP bitmap;
        bool copied = false;
    };
    Pixels readDrawn(win::HDC dc, Layer& layer);
    // Blended pixels back onto the page (or the page told of them).
    void putBack(win::HDC dc, Layer& layer, const Pixels& drawn);
    void putBackdrop(win::HDC dc, Layer& layer);
    // An isolated group's passes over its backdrop.
    void endIsolated(Layer& layer, const Pixels& drawn, double alpha, BlendMode mode);
    // A layer blending in a mode within an isolated group.
    bool endInIsolated(Layer& layer, Layer& group, const Pixels& drawn, double alpha,
                       BlendMode mode);
    // A group's colour at a pixel over black and its coverage (0 to 255).
    static unsigned isolatedPixel(const Layer& layer, const Pixels& drawn, int x, int y,
                                  std::uint8_t color[3]);
    // The pixel of the backdrop a group's elements blend with, at a point
    // of the page within the group's box; null outside it.
    const std::uint8_t* groupBase(std::size_t index, int x, int y) const;
    // The isolated group the newest layer lies in through groups that are
    // neither isolated nor knockout; null when there is none.
    const Layer* isolatedAround() const;

    std::vector<std::unique_ptr<Layer>> layers_;
    // The backdrop bitmap of the layer closed last, for the next layer of
    // its size (a page's blends are often of one size: the clip's box).
    std::unique_ptr<Dib> spare_;
    std::size_t bytes_ = 0;
    std::size_t keptBytes_ = 0;
    // Room for n more kept bytes (counted when true).
    bool keep(Layer& layer, std::size_t n);
    // Keeps an isolated group's colour and coverage for its parent.
    void keepGroup(Layer& layer, Layer& parent, const Pixels& drawn);
};

}  // namespace vistrel
