/*
 * Builds a type 0 function: it checks /Size, /BitsPerSample, /Encode and /Decode against m and n,
 * lays out a sample table, and then reads the packed samples from the stream. Each evaluation
 * copies and clips the inputs, looks the outputs up in the table, and clips them to the range.
 */
#include "engine/render/function/sampled_function.h"

#include <algorithm>

#include "engine/constants/name_constants.h"
#include "engine/render/function/function_data.h"
#include "engine/render/function/packed_samples.h"

namespace vistrel {

namespace {

// Only these sample widths are accepted; any other width makes the function unusable.
bool supportedBitsPerSample(int32_t b) {
    switch (b) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 12:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

// Every element of an array of exactly `count` numbers, or nothing.
std::vector<double> numbersOf(PdfArray* array, int32_t count) {
    std::vector<double> out;
    if (!array || array->count() != count)
        return out;
    for (int32_t i = 0; i < count; ++i) {
        PdfNumber* v = asNumber(array->get(i));
        if (!v)
            return {};
        out.push_back(v->realValue());
    }
    return out;
}

// Inputs up to this count are copied on the stack.
constexpr int32_t kStackInputs = 32;

}  // namespace

SampledFunction::SampledFunction(const PdfDict& source, InputStream* rawStream,
                                 const CryptKey* cryptKey)
    : PdfFunction(source) {
    if (!isValid())
        return;
    setUsable(false);
    // Unlike the base class, a type 0 function requires a usable /Range, since n comes from it.
    if (range.empty())
        return;
    const int32_t m = inputCount;
    const int32_t n = outputCount;

    PdfArray* size = asArray(get(names::Size));
    // /Size must have exactly one entry per input.
    if (!size || size->count() != m)
        return;
    for (int32_t i = 0; i < m; ++i) {
        PdfNumber* v = asNumber(size->get(i));
        // A size below 1 leaves no sample to look up.
        if (!v || v->intValue() < 1)
            return;
        table_.size.push_back(uint32_t(v->intValue()));
    }
    PdfNumber* bps = asNumber(get(names::BitsPerSample));
    if (!bps || !supportedBitsPerSample(bps->intValue()))
        return;
    table_.bitsPerSample = bps->intValue();

    table_.encode = numbersOf(asArray(get(names::Encode)), 2 * m);
    // A missing or wrong-length /Encode defaults input i to [0, Size_i - 1]; for example, Size [5]
    // gives Encode [0 4].
    if (table_.encode.empty()) {
        for (int32_t i = 0; i < m; ++i) {
            table_.encode.push_back(0.0);
            table_.encode.push_back(double(table_.size[i]) - 1.0);
        }
    }
    table_.decode = numbersOf(asArray(get(names::Decode)), 2 * n);
    // A missing or wrong-length /Decode defaults to the range values, copied pair for pair.
    if (table_.decode.empty())
        table_.decode.assign(range.begin(), range.end());
    table_.domain.assign(domain.begin(), domain.end());
    table_.inputCount = m;
    table_.outputCount = n;
    // The sample count must fit in 32 bits.
    if (!table_.layout())
        return;

    // t is a const view, so the reader lambda can read the layout while it fills samples.
    const SampleTable& t = table_;
    std::vector<uint32_t>& samples = table_.samples;
    // If the stream cannot be opened, or readPackedSamples reports failure, the function stays
    // unusable.
    if (!readFunctionData(*this, rawStream, cryptKey, [&](InputStream* data) {
            return readPackedSamples(data, t.bitsPerSample, t.sampleCount(), samples);
        })) {
        return;
    }
    setUsable(true);
}

int32_t SampledFunction::functionType() const {
    return 0;
}

bool SampledFunction::evaluate(const DoubleArray& inputs, DoubleArray& outputs) const {
    outputs.clear();
    // Unlike type 4, the input count must equal m exactly, so extra inputs are refused.
    if (!isValid() || inputs.count() != inputCount)
        return false;
    double local[kStackInputs];
    DoubleArray heap(0);
    double* x = local;
    if (inputCount > kStackInputs) {
        if (!heap.assign(inputs))
            return false;
        x = heap.data();
    } else {
        std::copy(inputs.begin(), inputs.end(), x);
    }
    clipInputs(x, inputCount);
    if (!outputs.setSize(outputCount))
        return false;
    table_.lookup(x, outputs.data());
    clipOutputs(outputs.data(), outputCount);
    return true;
}

}  // namespace vistrel
