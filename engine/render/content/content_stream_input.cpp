/*
 * Joins a page's content, one stream or an array of them, into a single byte input. The
 * constructor wraps a lone stream in a one-element array or shares the given array. It sums the
 * lengths of the stream elements by opening and closing each one, then opens the first. getByte
 * serves bytes from a block that fillBlock fills from the current stream, and moves to the next
 * element when that stream runs out. The first element that is not a stream ends the input.
 * finished_ adds up the lengths of the streams read through, and position() adds to it a position
 * in the current stream, worked out from the positions noted around the block.
 */
#include "engine/render/content/content_stream_input.h"

#include <algorithm>

#include "engine/parser/pdf_stream.h"

namespace vistrel {
namespace {

// The element as a plain stream object (class kind 32), borrowed.
PdfStream* contentStream(PdfObject* element) {
    PdfObject* d = element ? element->direct() : nullptr;
    return d && d->classKind() == kClassStream ? static_cast<PdfStream*>(d) : nullptr;
}

// What an open stream's decoded data reports as its length (its /Length);
// a stream whose /Length is not a number counts 0.
std::uint64_t streamLength(const PdfStream& stream) {
    // A negative length, for a /Length that is not a number, counts as 0.
    return stream.length() < 0 ? 0 : std::uint64_t(stream.length());
}

}  // namespace

ContentStreamInput::ContentStreamInput(PdfObject* contents) {
    PdfObject* d = contents ? contents->direct() : nullptr;
    if (contentStream(d)) {
        elements_ = makeRef<PdfArray>();
        // When the array cannot be made or filled, elements_ stays null and the input is not ok.
        if (!elements_ || !elements_->append(ObjectRef::share(d)))
            elements_ = nullptr;
    } else if (PdfArray* array = asArray(d)) {
        elements_ = Ref<PdfArray>::share(array);
    }
    if (!elements_)
        return;
    // Every stream element that opens adds to the total, wherever it sits in the array.
    for (std::int32_t i = 0; i < elements_->count(); ++i) {
        if (PdfStream* s = contentStream(elements_->at(i))) {
            if (s->open()) {
                total_ += streamLength(*s);
                s->close();
            }
        }
    }
    // ok_ is false when there is no first element or it is not a stream.
    ok_ = openCurrent();
}

ContentStreamInput::~ContentStreamInput() {
    closeCurrent();
}

bool ContentStreamInput::openCurrent() {
    current_ = index_ < elements_->count() ? contentStream(elements_->at(index_)) : nullptr;
    if (!current_)
        return false;
    // A stream that does not open reads as empty.
    current_->open();
    return true;
}

void ContentStreamInput::closeCurrent() {
    if (current_ && current_->isStreamOpen())
        current_->close();
    current_ = nullptr;
}

bool ContentStreamInput::fillBlock() {
    // The block is emptied first, so at the end of a stream ready_ is null and streamPosition asks
    // the stream itself.
    readyStart_ = ready_ = readyEnd_ = nullptr;
    positionBefore_ = current_->position();
    const std::uint16_t c = current_->getByte();
    if (c == kEndOfData)
        return false;
    // The block starts one byte in, leaving block_[0] free for a byte put back before the first.
    std::uint8_t* first = block_ + 1;
    first[0] = static_cast<std::uint8_t>(c);
    positionFirst_ = current_->position();
    const std::size_t n = 1 + current_->readHeld(first + 1, kBlockSize - 1);
    positionAfter_ = current_->position();
    readyStart_ = ready_ = first;
    readyEnd_ = first + n;
    return true;
}

std::uint16_t ContentStreamInput::getByte() {
    if (!ok_)
        return kEndOfData;
    if (ready_ < readyEnd_)
        return *ready_++;
    std::uint16_t c;
    // Once the block is used up, a byte that InputStream::unread kept comes next.
    if (takePushedBack(c))
        return c;
    for (;;) {
        if (fillBlock())
            return *ready_++;
        // Only a stream still open adds its length to finished_.
        if (current_->isStreamOpen())
            finished_ += streamLength(*current_);
        closeCurrent();
        ++index_;
        // Past the last element, or at a non-stream element, ok_ goes false and every later call
        // returns kEndOfData.
        if (index_ >= elements_->count() || !openCurrent()) {
            ok_ = false;
            return kEndOfData;
        }
    }
}

void ContentStreamInput::unread(std::uint16_t byte) {
    if (!ok_)
        return;
    // The block's bytes are this input's own: the byte before the next one
    // is overwritten, or the byte goes into the room in front of the block.
    if (ready_ && ready_ > block_) {
        // The byte goes just before ready_. If no byte was taken from the block, that is the spare
        // byte block_[0]. If ready_ already sits at block_, there is no room, and the byte goes to
        // InputStream::unread.
        std::uint8_t* at = block_ + (ready_ - block_ - 1);
        *at = static_cast<std::uint8_t>(byte);
        ready_ = at;
        return;
    }
    InputStream::unread(byte);
}

std::uint64_t ContentStreamInput::streamPosition() {
    if (!ready_)
        return current_->position();
    const std::ptrdiff_t taken = ready_ - readyStart_;
    // No bytes taken, or a byte put back in front of the block, means the position from before the
    // block.
    if (taken <= 0)
        return positionBefore_;
    const std::uint64_t left = static_cast<std::uint64_t>(readyEnd_ - ready_);
    // For stored data, the position moves one a byte. With positionBefore_ 200 and a 4096-byte
    // block, positionFirst_ is 201 and positionAfter_ is 4296. After 10 bytes are taken, 4086 are
    // left, so the position is 210.
    return std::max(positionFirst_, positionAfter_ - left);
}

std::uint64_t ContentStreamInput::position() {
    return finished_ + (ok_ && current_ && current_->isStreamOpen() ? streamPosition() : 0);
}

bool ContentStreamInput::atEnd() {
    if (!ok_)
        return true;
    // While ok_ is true, index_ names the current element, so the end is reported only after
    // getByte has run past the last stream.
    if (index_ < elements_->count())
        return false;
    return current_ ? current_->atEnd() : true;
}

}  // namespace vistrel
