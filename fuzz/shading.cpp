// Shadings from a dictionary built from the input: the text up to the first
// "stream" line is parsed as the shading's dictionary, what follows is the
// stream data of a mesh (the dictionary's /Length, when it has one, limits
// it). The shading is read and painted into a small bitmap under a matrix
// that maps its usual space onto it, with the work of a page as its limit.
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/streams.h"
#include "engine/doc/typed_objects.h"
#include "engine/object/tokenizer.h"
#include "engine/parser/object_parser.h"
#include "engine/parser/pdf_stream.h"
#include "engine/render/content/shading.h"
#include "engine/render/function/pdf_function.h"
#include "engine/render/raster/gdi_device.h"
#include "engine/render/raster/shade_bitmap.h"
#include "engine/render/raster/work_meter.h"

using namespace vistrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installDocumentFactories();
    installFunctionFactory();
    return 0;
}

namespace {

bool charge(void* meter, std::uint64_t units) {
    WorkMeter* m = static_cast<WorkMeter*>(meter);
    m->charge(units);
    return !m->spent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kMarker[] = "stream\n";
    const size_t markerSize = sizeof kMarker - 1;
    size_t textSize = size;
    for (size_t i = 0; i + markerSize <= size; ++i) {
        if (std::memcmp(data + i, kMarker, markerSize) == 0) {
            textSize = i;
            break;
        }
    }
    MemoryInputStream text(data, textSize);
    Tokenizer tokenizer(&text);
    ObjectParser parser(&tokenizer);
    ObjectRef object = parser.ParseObject();
    PdfDict* dict = asDict(object.get());
    if (!dict)
        return 0;
    const size_t dataStart = textSize < size ? textSize + markerSize : size;
    MemoryInputStream streamData(data + dataStart, size - dataStart);
    Ref<PdfStream> stream = makePlainStream(*dict, &streamData, nullptr);
    std::unique_ptr<Shading> shading =
        Shading::read(stream ? static_cast<PdfObject*>(stream.get()) : dict);
    if (!shading)
        return 0;
    ShadeBitmap target, bitmap;
    if (!target.make(64, 64) || !bitmap.make(64, 64))
        return 0;
    GdiDevice device(target.dc(), IntPoint(64, 64));
    WorkMeter meter;
    const Matrix toDevice{0.25, 0, 0, -0.25, 4, 60};
    shading->paint(bitmap, IntPoint(0, 0), toDevice, true, device, charge, &meter);
    // Painted again in bands, what is worked out once kept between them.
    Shading::Memo memo;
    shading->keepMesh(memo, IntPoint(0, 0), 64, 64, toDevice, device, charge, &meter);
    ShadeBitmap band;
    if (!band.make(64, 16))
        return 0;
    for (int y = 0; y < 64; y += 16)
        shading->paint(band, IntPoint(0, y), toDevice, true, device, charge, &meter, &memo);
    return 0;
}
