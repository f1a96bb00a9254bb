/*
 * Implements the byte streams declared in the header. The base InputStream and OutputStream fall
 * back to loops over getByte and putByte, FileInputStream buffers a file that it reads at explicit
 * offsets, and FileOutputStream hands writes straight to the file layer. MemoryInputStream and
 * MappedFile read bytes already in memory, and copyStream moves data between any two streams.
 * FileInputStream shares its buffer with the inline nextByte path through the ready window, so
 * most of its public methods open a ReadyScope, which first counts the bytes taken through that
 * window and on return offers the rest of the buffer again. One byte can be pushed back with
 * unread, and getByte, read and skip hand it out before anything else.
 */
#include "engine/core/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace vistrel {
namespace {

// Capping a count to this value keeps every byte total returned by read and skip inside the
// int64_t result.
constexpr std::size_t kMaxCount =
    static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::size_t kDefaultCopyBuffer = 8192;

}  // namespace

// ---------------------------------------------------------------- InputStream

bool InputStream::open() {
    return false;
}

void InputStream::close() {
    openFlag_ = false;
}

// A null buffer turns the read into a skip. Otherwise getByte runs until count bytes are stored or
// it returns kEndOfData, so an exhausted stream gives 0.
std::int64_t InputStream::read(void* buffer, std::size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    count = std::min(count, kMaxCount);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t stored = 0;
    while (stored < count) {
        const std::uint16_t b = getByte();
        if (b == kEndOfData)
            break;
        out[stored++] = static_cast<std::uint8_t>(b);
    }
    return static_cast<std::int64_t>(stored);
}

std::uint64_t InputStream::size() {
    return 0;
}

std::size_t InputStream::readHeld(std::uint8_t*, std::size_t) {
    return 0;
}

std::uint64_t InputStream::position() {
    return 0;
}

// Only one byte is kept, so a second unread before a getByte replaces the first.
void InputStream::unread(std::uint16_t byte) {
    pushedBackByte_ = byte;
    pushedBack_ = true;
}

bool InputStream::atEnd() {
    return !openFlag_;
}

std::int64_t InputStream::skip(std::size_t count) {
    if (!openFlag_)
        return 0;
    count = std::min(count, kMaxCount);
    std::size_t done = 0;
    while (done < count && getByte() != kEndOfData)
        ++done;
    return static_cast<std::int64_t>(done);
}

// --------------------------------------------------------------- OutputStream

bool OutputStream::open() {
    return false;
}

void OutputStream::close() {
    openFlag_ = false;
}

// Writing stops at the first byte putByte refuses. The base putByte refuses every byte, so the
// base write writes nothing.
std::size_t OutputStream::write(const void* buffer, std::size_t count) {
    if (!openFlag_ || buffer == nullptr)
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t written = 0;
    while (written < count && putByte(in[written]) != 0)
        ++written;
    return written;
}

int OutputStream::putByte(std::uint16_t) {
    return 0;
}

bool OutputStream::flush() {
    return openFlag_;
}

// ------------------------------------------------------------ FileInputStream

class FileInputStream::ReadyScope {
public:
    // Counting first brings readIndex_ and position_ up to date with what nextByte and giveBack
    // moved. The destructor then offers the window anew after the method changed the buffer, on
    // early returns too.
    explicit ReadyScope(FileInputStream& stream) : stream_(stream) { stream_.countReady(); }
    ~ReadyScope() { stream_.offerReady(); }
    ReadyScope(const ReadyScope&) = delete;
    ReadyScope& operator=(const ReadyScope&) = delete;

private:
    FileInputStream& stream_;
};

// The window is offered only while position_ equals bufferStart_ + readIndex_. After a direct
// large read or a skip past the buffer they differ, the window stays empty, and nextByte falls
// back to getByte. readyStart_ is the buffer start, so giveBack can step back over any byte
// already in it.
void FileInputStream::offerReady() {
    if (openFlag_ && buffer_ && !pushedBack_ && position_ != kBadPosition &&
        position_ - bufferStart_ == readIndex_ && readIndex_ <= bytesInBuffer_) {
        readyStart_ = buffer_;
        ready_ = buffer_ + readIndex_;
        readyEnd_ = buffer_ + bytesInBuffer_;
    } else {
        readyStart_ = ready_ = readyEnd_ = nullptr;
    }
}

FileInputStream::FileInputStream(std::u16string_view name, std::size_t bufferSize)
    : bufferSize_(std::max<std::size_t>(bufferSize, 1)) {
    buffer_ = static_cast<std::uint8_t*>(fileInputStreamHandle.allocate(bufferSize_));
    // A failed allocation leaves the stream closed without opening the file, so the destructor
    // closes no handle.
    if (buffer_ == nullptr) {
        openFlag_ = false;
        return;
    }
    handle_ = FileOpen(name, kFileRead);
    if (isValidFile(handle_)) {
        fileSize_ = FileSize(handle_);
    } else {
        openFlag_ = false;
    }
}

FileInputStream::~FileInputStream() {
    releaseBuffer();
    if (openFlag_)
        FileClose(handle_);
}

void FileInputStream::releaseBuffer() {
    fileInputStreamHandle.free(buffer_, bufferSize_);
    buffer_ = nullptr;
}

void FileInputStream::close() {
    // The scope counts the window before the buffer goes. On exit it finds no buffer and clears
    // the window, so nextByte cannot touch freed memory.
    ReadyScope scope(*this);
    releaseBuffer();
    bytesInBuffer_ = 0;
    readIndex_ = 0;
    if (openFlag_) {
        FileClose(handle_);
        handle_ = win::INVALID_HANDLE_VALUE;
        openFlag_ = false;
    }
}

bool FileInputStream::refill() {
    bytesInBuffer_ = 0;
    readIndex_ = 0;
    // bufferStart_ takes position_ so that, after a seek or skip outside the buffer, the fetch
    // starts at the target and position_ = bufferStart_ + readIndex_ holds again.
    bufferStart_ = position_;
    bytesInBuffer_ = FileReadAt(handle_, position_, buffer_, bufferSize_);
    // A refill that brings nothing (the file shrank, or a read error) ends the
    // data; the buffer holds no stale bytes.
    return bytesInBuffer_ != 0;
}

std::uint16_t FileInputStream::getByte() {
    ReadyScope scope(*this);
    if (!openFlag_)
        return kEndOfData;
    std::uint16_t b;
    // unread stepped position_ back, so handing out the pushed-back byte steps it forward again.
    if (takePushedBack(b)) {
        ++position_;
        return b;
    }
    // Example: at position 8192 of a 10000-byte file, an exhausted buffer is refilled from offset
    // 8192. At position 10000 the size check ends the data without touching the file.
    if (readIndex_ >= bytesInBuffer_) {
        if (position_ == kBadPosition || position_ >= fileSize_)
            return kEndOfData;
        if (!refill())
            return kEndOfData;
    }
    ++position_;
    return buffer_[readIndex_++];
}

std::int64_t FileInputStream::read(void* buffer, std::size_t count) {
    ReadyScope scope(*this);
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    count = std::min(count, kMaxCount);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t delivered = 0;
    std::uint16_t b;
    if (takePushedBack(b)) {
        out[delivered++] = static_cast<std::uint8_t>(b);
        ++position_;
    }
    // After a failed skip the position is bad, and the read stops once it has delivered any
    // pushed-back byte.
    if (position_ == kBadPosition)
        return static_cast<std::int64_t>(delivered);
    // Example with bufferSize 4096 and 100 bytes left in the buffer: count 1000 copies 100,
    // refills, then copies 900 on the next pass; count 10000 copies 100, then reads the remaining
    // 9900 straight from the file.
    while (delivered < count) {
        const std::size_t avail = bytesInBuffer_ - readIndex_;
        const std::size_t want = count - delivered;
        if (want <= avail) {
            std::memcpy(out + delivered, buffer_ + readIndex_, want);
            readIndex_ += want;
            position_ += want;
            delivered += want;
            break;
        }
        std::memcpy(out + delivered, buffer_ + readIndex_, avail);
        readIndex_ += avail;
        position_ += avail;
        delivered += avail;
        const std::size_t rest = want - avail;
        // This path copies the buffered bytes first, so readIndex_ ends equal to bytesInBuffer_
        // and a later getByte refills at the new position_.
        if (rest >= bufferSize_) {
            // A large read goes straight from the file into the caller's memory.
            const std::size_t got = FileReadAt(handle_, position_, out + delivered, rest);
            position_ += got;
            delivered += got;
            break;
        }
        // The loop ends at the known file size, or when a refill brings nothing. The result is
        // then fewer than count bytes.
        if (position_ >= fileSize_ || !refill())
            break;
    }
    return static_cast<std::int64_t>(delivered);
}

std::size_t FileInputStream::readHeld(std::uint8_t* buffer, std::size_t count) {
    ReadyScope scope(*this);
    // Only bytes already buffered are given. A pushed-back byte blocks this, so the caller must
    // take that byte with getByte first.
    if (!openFlag_ || pushedBack_ || position_ == kBadPosition || readIndex_ >= bytesInBuffer_)
        return 0;
    const std::size_t n = std::min(count, bytesInBuffer_ - readIndex_);
    std::memcpy(buffer, buffer_ + readIndex_, n);
    readIndex_ += n;
    position_ += n;
    return n;
}

std::int64_t FileInputStream::skip(std::size_t count) {
    ReadyScope scope(*this);
    if (!openFlag_)
        return 0;
    count = std::min(count, kMaxCount);
    std::size_t rest = count;
    std::uint16_t b;
    if (rest > 0 && takePushedBack(b)) {
        ++position_;
        --rest;
    }
    const std::size_t avail = bytesInBuffer_ - readIndex_;
    // Example: with 50 bytes buffered, skipping 30 just moves readIndex_ and position_ by 30.
    // Skipping 200 from offset 1000 sets position_ to 1200 without reading.
    if (rest <= avail) {
        readIndex_ += rest;
        position_ += rest;
        return static_cast<std::int64_t>(count);
    }
    // Beyond the buffer: the next byte comes from a refill at the target.
    const std::uint64_t start = position_;
    readIndex_ = bytesInBuffer_;
    // The middle test stops start + rest from overflowing. A target at or past the known size
    // marks the position bad and returns -1, after which getByte returns kEndOfData and read
    // delivers at most a pushed-back byte.
    if (start == kBadPosition || rest > kMaxCount - start || start + rest >= fileSize_) {
        position_ = kBadPosition;
        return -1;
    }
    position_ = start + rest;
    return static_cast<std::int64_t>(count);
}

void FileInputStream::unread(std::uint16_t byte) {
    ReadyScope scope(*this);
    if (!openFlag_)
        return;
    // Only the first pushed-back byte steps the position back. A second unread replaces the byte
    // without moving further, and at offset 0 the position stays 0.
    if (!pushedBack_ && position_ != kBadPosition && position_ > 0)
        --position_;
    pushedBackByte_ = byte;
    pushedBack_ = true;
}

bool FileInputStream::atEnd() {
    ReadyScope scope(*this);
    if (!openFlag_)
        return true;
    // A buffered or pushed-back byte means data remains, whatever the file size says.
    if (pushedBack_ || readIndex_ < bytesInBuffer_)
        return false;
    return position_ >= fileSize_;
}

bool FileInputStream::seek(std::uint64_t target) {
    ReadyScope scope(*this);
    if (!openFlag_)
        return false;
    std::uint16_t b;
    // The pushed-back byte is dropped, and the step back that unread made is undone before the
    // target is compared.
    if (takePushedBack(b) && position_ != kBadPosition)
        ++position_;
    // The test includes the end of the buffer. Example: bufferStart_ 8192, bytesInBuffer_ 4096,
    // target 9000 gives readIndex_ 808; target 12288 gives readIndex_ 4096, so the next getByte
    // refills there.
    if (target >= bufferStart_ && target - bufferStart_ <= bytesInBuffer_) {
        readIndex_ = static_cast<std::size_t>(target - bufferStart_);
        position_ = target;
        return true;
    }
    // The file is not touched until the next byte is wanted, and the buffer
    // keeps its bytes for a seek back into them (a fetch returns to where it
    // came from, the next one goes on near the last). The target is checked
    // against the size known since opening or the last refreshSize.
    if (target >= fileSize_)
        return false;
    // Making readIndex_ equal to bytesInBuffer_ marks the buffer exhausted, so the next getByte
    // refills at target.
    position_ = target;
    readIndex_ = bytesInBuffer_;
    return true;
}

void FileInputStream::refreshSize() {
    ReadyScope scope(*this);
    if (!openFlag_)
        return;
    fileSize_ = FileSize(handle_);
    // The file may have changed under the bytes read ahead: the next byte
    // comes from the file again.
    bufferStart_ = position_;
    bytesInBuffer_ = 0;
    readIndex_ = 0;
}

// ----------------------------------------------------------- FileOutputStream

FileOutputStream::FileOutputStream(std::u16string_view name, std::uint16_t mode) : path_(name) {
    handle_ = FileOpen(name, mode);
    openFlag_ = isValidFile(handle_);
}

FileOutputStream::~FileOutputStream() {
    if (openFlag_)
        FileClose(handle_);
}

void FileOutputStream::close() {
    if (openFlag_) {
        FileClose(handle_);
        handle_ = win::INVALID_HANDLE_VALUE;
        openFlag_ = false;
    }
}

std::size_t FileOutputStream::write(const void* buffer, std::size_t count) {
    if (!openFlag_ || buffer == nullptr)
        return 0;
    return FileWrite(handle_, buffer, count);
}

int FileOutputStream::putByte(std::uint16_t c) {
    // Reserving kEndOfData as a flush request means no byte value is lost, because data bytes are
    // 0 to 255.
    if (c == kEndOfData) {
        flush();
        return 1;
    }
    const auto byte = static_cast<std::uint8_t>(c & 0xFF);
    return static_cast<int>(write(&byte, 1));
}

bool FileOutputStream::flush() {
    return openFlag_ && FileFlush(handle_);
}

bool FileOutputStream::truncate(std::uint64_t size) {
    // After a successful cut the stream is closed, so later writes return 0.
    if (!openFlag_ || !FileSetSize(handle_, size))
        return false;
    FileFlush(handle_);
    close();
    return true;
}

bool FileOutputStream::hasFreeSpace(std::uint64_t n) const {
    if (!openFlag_)
        return false;
    // Example: "saves/a.bin" gives the folder "saves/", separator included; a path without a
    // separator is passed whole.
    const std::size_t sep = path_.find_last_of(u"\\/");
    const std::u16string_view folder = sep == std::u16string::npos
                                           ? std::u16string_view(path_)
                                           : std::u16string_view(path_).substr(0, sep + 1);
    const std::int64_t free = FileFreeSpace(folder);
    // A negative result from FileFreeSpace counts as no space. The comparison is strict, so n
    // equal to the free bytes is refused.
    if (free < 0)
        return false;
    return n < static_cast<std::uint64_t>(free);
}

// ---------------------------------------------------------- MemoryInputStream

MemoryInputStream::MemoryInputStream(const void* data, std::size_t length)
    : data_(static_cast<const std::uint8_t*>(data)), length_(data == nullptr ? 0 : length) {
    // A null pointer with a nonzero length leaves the stream closed. A null pointer with length 0
    // gives an open, empty stream.
    openFlag_ = data != nullptr || length == 0;
}

bool MemoryInputStream::open() {
    if (!openFlag_)
        return false;
    index_ = 0;
    pushedBack_ = false;
    return true;
}

std::uint16_t MemoryInputStream::getByte() {
    if (!openFlag_)
        return kEndOfData;
    std::uint16_t b;
    // unread does not move index_, so handing out the pushed-back byte leaves it alone too;
    // position() subtracts one instead.
    if (takePushedBack(b))
        return b;
    if (index_ >= length_)
        return kEndOfData;
    return data_[index_++];
}

std::int64_t MemoryInputStream::read(void* buffer, std::size_t count) {
    if (!openFlag_ || count == 0)
        return 0;
    if (buffer == nullptr)
        return skip(count);
    count = std::min(count, kMaxCount);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t delivered = 0;
    std::uint16_t b;
    if (takePushedBack(b))
        out[delivered++] = static_cast<std::uint8_t>(b);
    // The count is capped to the bytes left, so reading at the end delivers only a pushed-back
    // byte, or 0.
    const std::size_t n = std::min(count - delivered, length_ - index_);
    if (n > 0)
        std::memcpy(out + delivered, data_ + index_, n);
    index_ += n;
    return static_cast<std::int64_t>(delivered + n);
}

void MemoryInputStream::unread(std::uint16_t byte) {
    if (!openFlag_)
        return;
    pushedBackByte_ = byte;
    pushedBack_ = true;
}

std::size_t MemoryInputStream::readHeld(std::uint8_t* buffer, std::size_t count) {
    if (!openFlag_ || pushedBack_ || index_ >= length_)
        return 0;
    const std::size_t n = std::min(count, length_ - index_);
    std::memcpy(buffer, data_ + index_, n);
    index_ += n;
    return n;
}

bool MemoryInputStream::atEnd() {
    return !openFlag_ || (!pushedBack_ && index_ >= length_);
}

std::int64_t MemoryInputStream::skip(std::size_t count) {
    if (!openFlag_)
        return 0;
    std::size_t done = 0;
    std::uint16_t b;
    if (count > 0 && takePushedBack(b))
        done = 1;
    // Example: length 10, index 8 with a pushed-back byte, count 5: done is 1 and n is min(4, 2) =
    // 2, so 3 is returned.
    const std::size_t n = std::min(std::min(count, kMaxCount) - done, length_ - index_);
    index_ += n;
    return static_cast<std::int64_t>(done + n);
}

bool MemoryInputStream::seek(std::uint64_t target) {
    // A target equal to the length is accepted and leaves the stream at its end. Any pushed-back
    // byte is discarded.
    if (!openFlag_ || target > length_)
        return false;
    pushedBack_ = false;
    index_ = static_cast<std::size_t>(target);
    return true;
}

// ----------------------------------------------------------------- MappedFile

MappedView MappedFile::map(std::u16string_view name) {
    MappedView mapped;
    void* view = FileMapOpen(name, kFileRead, &mapped.file, &mapped.mapping);
    if (view != nullptr) {
        mapped.view = static_cast<const std::uint8_t*>(view);
        mapped.fileSize = FileSize(mapped.file);
    }
    return mapped;
}

// map runs before either base exists. MappedView is listed first, so it is built before the memory
// stream that reads its view.
MappedFile::MappedFile(std::u16string_view name) : MappedFile(map(name)) {}

MappedFile::MappedFile(const MappedView& mapped)
    : MappedView(mapped), MemoryInputStream(mapped.view, std::size_t(mapped.fileSize)) {
    // The memory stream counts a null view with length 0 as open; a mapping that failed must not
    // be.
    openFlag_ = view != nullptr;
}

MappedFile::~MappedFile() {
    close();
}

void MappedFile::close() {
    if (view != nullptr || isValidFile(file))
        FileMapClose(view, file, mapping);
    // The fields are reset, so a later close, such as the destructor's, finds no view to unmap.
    view = nullptr;
    file = win::INVALID_HANDLE_VALUE;
    mapping = nullptr;
    openFlag_ = false;
}

// ----------------------------------------------------------------- copyStream

std::uint64_t copyStream(InputStream& input, OutputStream& output, std::size_t bufferSize) {
    if (bufferSize == 0)
        bufferSize = kDefaultCopyBuffer;
    struct Buffer {
        // The owner type frees the array on every return, the allocation-failure return included.
        explicit Buffer(std::size_t n) : data(static_cast<std::uint8_t*>(globalNewArray(n))) {}
        ~Buffer() { globalDeleteArray(data); }
        std::uint8_t* get() const { return data; }
        std::uint8_t* data;
    } buffer(bufferSize);
    if (buffer.get() == nullptr)
        return 0;
    std::uint64_t total = 0;
    for (;;) {
        const std::int64_t got = input.read(buffer.get(), bufferSize);
        // A negative result, such as a decoding error, ends the copy the same way as no data.
        if (got <= 0)
            break;
        // The total counts bytes written, which can fall short of the bytes read.
        total += output.write(buffer.get(), static_cast<std::size_t>(got));
        // A short read is taken as the end. Example with 8192-byte pieces and 20000 bytes: reads
        // of 8192, 8192 and 3616, then stop. An exact multiple needs one more read, which returns
        // 0.
        if (static_cast<std::size_t>(got) != bufferSize)
            break;
    }
    return total;
}

}  // namespace vistrel
