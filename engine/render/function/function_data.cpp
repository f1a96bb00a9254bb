/*
 * Builds and opens the stream a function's data comes from; the destructor closes it, if it
 * opened, and releases it.
 */
#include "engine/render/function/function_data.h"

#include "engine/parser/pdf_stream.h"

namespace vistrel {

FunctionData::FunctionData(const PdfDict& dict, InputStream* rawStream, const CryptKey* cryptKey) {
    stream_ = new PdfStream(dict, rawStream, false, cryptKey);
    if (stream_ && stream_->open())
        input_ = stream_;
}

FunctionData::~FunctionData() {
    // Only a stream that opened is closed.
    if (input_)
        stream_->close();
    releaseRef(stream_);
}

}  // namespace vistrel
