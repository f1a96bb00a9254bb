/*
 * Reads the /Domain and /Range that every function type shares, clips values to them, and builds
 * the concrete type that /FunctionType names. The base constructor sets the usable flag only once
 * /Domain has been read. The type 0 and 4 constructors check that flag, clear it, and set it again
 * only after their own checks pass.
 */
#include "engine/render/function/pdf_function.h"

#include "engine/constants/name_constants.h"
#include "engine/doc/typed_objects.h"
#include "engine/render/function/exponential_function.h"
#include "engine/render/function/function_math.h"
#include "engine/render/function/postscript_function.h"
#include "engine/render/function/sampled_function.h"
#include "engine/render/function/stitching_function.h"

namespace vistrel {

PdfFunction::PdfFunction(const PdfDict& source) : PdfDict(source) {
    setUsable(false);
    PdfArray* d = asArray(get(names::Domain));
    // An empty or odd-length /Domain leaves the function unusable; for example, [0 1 0 1] gives m
    // = 2.
    if (!d || d->count() <= 0 || d->count() % 2 != 0)
        return;
    for (int32_t i = 0; i < d->count(); ++i) {
        PdfNumber* v = asNumber(d->get(i));
        // A single non-number, or a failed append, discards the whole domain.
        if (!v || !domain.append(v->realValue())) {
            domain.clear();
            return;
        }
    }
    inputCount = d->count() / 2;
    outputCount = 0;
    // The function is usable from here on even when /Range is missing or bad; range then stays
    // empty.
    setUsable(true);
    PdfArray* r = asArray(get(names::Range));
    if (!r)
        return;
    // n is set before the checks, so an odd-length /Range of 3 entries leaves n = 1 with range
    // empty.
    outputCount = r->count() / 2;
    if (outputCount <= 0 || r->count() % 2 != 0)
        return;
    for (int32_t i = 0; i < r->count(); ++i) {
        PdfNumber* v = asNumber(r->get(i));
        if (!v || !range.append(v->realValue())) {
            range.clear();  // n keeps its value
            return;
        }
    }
}

PdfFunction::~PdfFunction() = default;

uint16_t PdfFunction::classKind() const {
    return kClassFunction;
}

void PdfFunction::clipInputs(double* inputs, int32_t count) const {
    int32_t limit = count < inputCount ? count : inputCount;
    for (int32_t i = 0; i < limit; ++i) {
        inputs[i] = clipToPair(inputs[i], domain[2 * i], domain[2 * i + 1]);
    }
}

void PdfFunction::clipOutputs(double* outputs, int32_t count) const {
    int32_t pairs = range.count() / 2;
    // This counts the pairs actually held in range rather than n, so an empty range clips nothing.
    int32_t limit = count < pairs ? count : pairs;
    for (int32_t j = 0; j < limit; ++j) {
        outputs[j] = clipToPair(outputs[j], range[2 * j], range[2 * j + 1]);
    }
}

Ref<PdfFunction> makeFunction(const PdfDict& dict, InputStream* rawStream,
                              const CryptKey* cryptKey) {
    PdfNumber* type = asNumber(dict.get(names::FunctionType));
    if (!type)
        return nullptr;
    int32_t t = type->intValue();
    Ref<PdfFunction> f;
    switch (t) {
        case 0:
            // A sampled function reads its table from stream data, so a plain dictionary cannot be
            // one.
            if (!rawStream)
                return nullptr;
            f = Ref<PdfFunction>::adopt(new SampledFunction(dict, rawStream, cryptKey));
            break;
        case 2:
            f = Ref<PdfFunction>::adopt(new ExponentialFunction(dict));
            break;
        case 3:
            f = Ref<PdfFunction>::adopt(new StitchingFunction(dict));
            break;
        case 4:
            f = Ref<PdfFunction>::adopt(new PostScriptFunction(dict, rawStream, cryptKey));
            break;
        default:
            return nullptr;
    }
    // A function whose constructor checks failed is not handed out; null is returned instead.
    if (!f || !f->isValid())
        return nullptr;
    return f;
}

namespace {

ObjectRef functionFactory(const PdfDict& dict, InputStream* stream, const CryptKey* cryptKey) {
    return makeFunction(dict, stream, cryptKey);
}

}  // namespace

void installFunctionFactory() {
    setFunctionFactory(functionFactory);
}

PdfFunction* asFunction(PdfObject* object) {
    // Indirect references are resolved first, and the class kind is checked before the static
    // cast.
    PdfObject* d = object ? object->direct() : nullptr;
    if (!d || d->classKind() != kClassFunction)
        return nullptr;
    return static_cast<PdfFunction*>(d);
}

}  // namespace vistrel
