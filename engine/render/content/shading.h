// Smooth shadings: a shading dictionary (or, for the meshes, stream) read
// into what painting needs, and painted at the device's resolution into a
// bitmap of premultiplied pixels that the device blends onto the page.
// Colours go through the shading's functions and colour space as the
// engine's colour operators convert them; a one-input colour (axial, radial
// and meshes with a function) is looked up in a table of as many steps as
// the device shows along the shading, so that no step is coarser than a
// pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/ref.h"
#include "engine/object/pdf_object.h"
#include "engine/render/color/color_space.h"
#include "engine/render/content/mesh_reader.h"
#include "engine/render/function/pdf_function.h"
#include "engine/render/raster/device_color.h"
#include "engine/render/raster/geometry.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

class OutputDevice;
class ShadeBitmap;

class Shading {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // The shading an object describes; null when it is none the engine can
    // paint (an unknown type, a missing or unusable entry, a mesh without
    // data).
    static std::unique_ptr<Shading> read(PdfObject* object);

    int type() const { return type_; }
    // The /BBox in shading space, when the shading has one.
    bool box(double& x0, double& y0, double& x1, double& y1) const;
    bool hasBackground() const { return hasBackground_; }
    // Mesh elements read (triangles for types 4 and 5, patches for 6 and 7).
    std::size_t elementCount() const;

    // Paints the shading, mapped to device pixels by toDevice, into the
    // bitmap whose top left pixel is the device pixel `origin`; with
    // background, the pixels the shading leaves get the /Background colour.
    // `device` makes the device colours; `charge` is called with the work
    // done (units of the page's meter) and answers false once the page's
    // work is spent, which ends the painting where it is.
    // With a memo, what the painting works out once for the mapping and
    // device (the colour grid or table, or a mesh's triangles kept by
    // keepMesh) is kept in it for the next calls, which must paint with the
    // same mapping and device: a shading painted band by band works its
    // colours out once.
    using Charge = bool (*)(void* owner, std::uint64_t units);
    struct Memo {
        bool made = false;
        int nx = 0, ny = 0;
        std::vector<double> channels;      // a function-based shading's grid
        std::vector<std::uint32_t> table;  // an axial or radial shading's steps
        // A mesh's triangles, in the pixels of the area whose top left
        // pixel is meshOrigin (see keepMesh).
        std::vector<win::TRIVERTEX> vertices;
        std::vector<win::GRADIENT_TRIANGLE> triangles;
        IntPoint meshOrigin;
        std::uint64_t charged = 0;  // work keepMesh charged without keeping
    };
    bool paint(ShadeBitmap& bitmap, IntPoint origin, const Matrix& toDevice, bool background,
               OutputDevice& device, Charge charge, void* owner, Memo* memo = nullptr) const;
    // For a mesh: works its triangles out for the area of width x height
    // device pixels whose top left pixel is `origin`, and keeps them in the
    // memo, so that paint, with the memo, paints bands of that area (from
    // its left edge) without walking the mesh again. False, keeping
    // nothing, when the shading is no mesh or its triangles are too many
    // to keep; paint then walks the mesh, and the work charged here is not
    // charged again.
    bool keepMesh(Memo& memo, IntPoint origin, int width, int height, const Matrix& toDevice,
                  OutputDevice& device, Charge charge, void* owner) const;
    // Whether each pixel's colour stands on its own, so that painting in
    // bands of any height gives the same pixels at the same cost a pixel
    // (types 1 to 3, with a memo); a mesh is walked whole for every band
    // unless keepMesh kept its triangles.
    bool paintsPixelByPixel() const { return type_ >= 1 && type_ <= 3; }

    // The colour for a list of the shading's colour inputs (the function's
    // inputs when it has functions, else the space's components), as a
    // device colour value; false when it cannot be converted.
    bool colorOf(const double* inputs, int count, OutputDevice& device, std::uint32_t& value) const;

private:
    Shading() = default;
    bool readCommon(PdfDict& dict);
    bool readFunctions(PdfObject* object, int inputs);
    void paintKeptMesh(const Memo& memo, ShadeBitmap& bitmap, IntPoint origin) const;

    int type_ = 0;
    Ref<ColorSpace> space_;
    std::vector<Ref<PdfFunction>> functions_;
    bool hasBox_ = false;
    double box_[4] = {0, 0, 0, 0};
    bool hasBackground_ = false;
    std::vector<double> background_;
    // Types 1 to 3.
    double domain_[4] = {0, 1, 0, 1};
    Matrix matrix_;
    double coords_[6] = {0, 0, 0, 0, 0, 0};
    bool extend_[2] = {false, false};
    // Types 4 to 7.
    MeshData mesh_;
    // Scratch of colorOf, kept between calls: a shading works out a colour
    // for every grid point, table step or mesh vertex.
    mutable DoubleArray args_, results_, components_, converted_;
    mutable std::unique_ptr<DeviceColor> color_;
    mutable const OutputDevice* colorDevice_ = nullptr;
};

}  // namespace vistrel
