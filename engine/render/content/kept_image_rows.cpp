/*
 * Keeps image rows in buffers handed out under one byte budget, with Scope setting the thread's
 * current keeper. A reading asks keepsRowsOf, fills a buffer from rowMemory and passes it to add.
 * entries_ runs from the oldest to the newest, and makeRoom drops the oldest until new bytes fit.
 * clear and giveRowsTo make every image give its rows up, keeping as a spare the largest buffer
 * that no reading still holds. Drawings form a separate list, counted in drawingBytes_ against the
 * same budget and looked up by image, matrix and rotation mode.
 */
#include "engine/render/content/kept_image_rows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "engine/render/content/image_dict.h"
#include "engine/render/content/raster_image.h"

namespace vistrel {

namespace {

// Each thread has its own current keeper; Scope saves and restores the one before, so scopes nest.
thread_local KeptImageRows* currentKeeper = nullptr;

// Buffers from this size on (the system's large page on x86-64) start at a
// multiple of it.
constexpr std::size_t kLargePage = std::size_t(1) << 21;

// A buffer for rows that the reading keeping them writes in full: a large
// one is mapped at once, in large pages where the system gives them, rather
// than by a fault on the first write of each small page. A system without
// the advice maps it on first write as before.
std::shared_ptr<std::uint8_t[]> newRowBuffer(std::size_t bytes) {
    // Below 2 MiB the plain heap serves. From 2 MiB on, the buffer is aligned to 2 MiB so that its
    // whole large pages can be backed by huge pages.
    if (bytes < kLargePage)
        return std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
    auto* rows = static_cast<std::uint8_t*>(
        ::operator new(bytes, std::align_val_t(kLargePage), std::nothrow));
    if (!rows)
        return nullptr;
    // Each advice covers only the whole pages from the aligned start, with bytes rounded down.
    // Their results are ignored, so a refused advice leaves the buffer usable, mapped on first
    // write.
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    ::madvise(rows, bytes & ~(kLargePage - 1), MADV_HUGEPAGE);
    ::madvise(rows, bytes & ~(page - 1), MADV_POPULATE_WRITE);
    // The deleter frees with the same alignment the buffer was allocated with.
    return std::shared_ptr<std::uint8_t[]>(
        rows, [](std::uint8_t* p) { ::operator delete(p, std::align_val_t(kLargePage)); });
}

}  // namespace

KeptImageRows::KeptImageRows(std::size_t budget, bool keepsDrawings, bool fromSecondUse)
    : budget_(budget), keepsDrawings_(keepsDrawings), fromSecondUse_(fromSecondUse) {}

bool KeptImageRows::keepsRowsOf(ImageXObject& image) {
    if (!fromSecondUse_)
        return true;
    // A reading of an image already seen is kept, while a first reading is recorded and refused.
    // Once readOnce_ holds kMaxDrawings images, a new image is no longer recorded and so is never
    // kept.
    for (const Ref<ImageXObject>& seen : readOnce_) {
        if (seen.get() == &image)
            return true;
    }
    if (readOnce_.size() < kMaxDrawings)
        readOnce_.push_back(Ref<ImageXObject>::share(&image));
    return false;
}

KeptImageRows::~KeptImageRows() {
    for (Entry& entry : entries_)
        entry.image->dropKeptRows();
}

KeptImageRows::Scope::Scope(KeptImageRows& keeper) : previous_(currentKeeper) {
    currentKeeper = &keeper;
}

KeptImageRows::Scope::~Scope() {
    currentKeeper = previous_;
}

KeptImageRows* KeptImageRows::current() {
    return currentKeeper;
}

void KeptImageRows::makeRoom(std::size_t bytes) {
    // Callers pass bytes no greater than budget_, so budget_ - bytes cannot wrap. Example: with
    // budget 8 and used 8, wanting 6 bytes gives 8 > 2, so the oldest entry goes.
    while (!entries_.empty() && used_ > budget_ - bytes) {
        entries_.front().image->dropKeptRows();
        used_ -= entries_.front().memory.size;
        entries_.pop_front();
    }
}

KeptImageRows::Memory KeptImageRows::rowMemory(std::size_t bytes) {
    if (bytes == 0 || bytes > budget_)
        return {};
    Memory memory;
    // The spare is handed out whole, so room is made for its size: a spare of 8 bytes holding 6
    // bytes of rows counts as 8.
    if (spare_.size >= bytes) {
        memory = std::move(spare_);
        spare_ = {};
        makeRoom(memory.size);
        return memory;
    }
    // A spare too small is released before the new allocation.
    spare_ = {};
    makeRoom(bytes);
    memory.bytes = newRowBuffer(bytes);
    memory.size = memory.bytes ? bytes : 0;
    return memory;
}

bool KeptImageRows::add(ImageXObject& image, Memory memory) {
    if (!memory.bytes || memory.size > budget_)
        return false;
    // Room is made again here, so used_ stays within budget_ whatever was added after rowMemory.
    makeRoom(memory.size);
    used_ += memory.size;
    entries_.push_back({Ref<ImageXObject>::share(&image), std::move(memory)});
    return true;
}

KeptImageRows::Memory KeptImageRows::dropRows(Memory largest) {
    for (Entry& entry : entries_) {
        entry.image->dropKeptRows();
        // A buffer still read from stays with its reading.
        if (entry.memory.bytes.use_count() == 1 && entry.memory.size > largest.size)
            largest = std::move(entry.memory);
    }
    entries_.clear();
    used_ = 0;
    return largest;
}

void KeptImageRows::clear() {
    spare_ = dropRows(std::move(spare_));
    drawings_.clear();
    drawingBytes_ = 0;
}

void KeptImageRows::giveRowsTo(KeptImageRows& other) {
    Memory freed = dropRows(std::move(spare_));
    spare_ = {};
    // Otherwise freed is released when it goes out of scope.
    if (freed.size > other.spare_.size)
        other.spare_ = std::move(freed);
}

void KeptImageRows::keepDrawing(ImageXObject& image, const double* matrix,
                                const RasterImage& drawn) {
    if (!keepsDrawings_ || !drawn.isReady() || drawings_.size() >= kMaxDrawings ||
        (fromSecondUse_ && !image.hasKeptRows()) || drawing(image, matrix, drawn.rotationMode()))
        return;
    const std::size_t bytes = drawn.dibStride() * std::size_t(drawn.dibHeight());
    // Each drawing is added only after this check, so drawingBytes_ never exceeds budget_ and the
    // subtraction cannot wrap.
    if (bytes > budget_ - drawingBytes_)
        return;
    // clone returns the base type; a copy that is not a RasterImage is not kept.
    std::unique_ptr<DrawableBase> copy = drawn.clone();
    auto* raster = dynamic_cast<RasterImage*>(copy.get());
    if (!raster)
        return;
    Drawing kept{Ref<ImageXObject>::share(&image), {},
                 std::unique_ptr<RasterImage>(static_cast<RasterImage*>(copy.release())), bytes};
    std::copy(matrix, matrix + 6, kept.matrix);
    drawings_.push_back(std::move(kept));
    drawingBytes_ += bytes;
}

const RasterImage* KeptImageRows::drawing(const ImageXObject& image, const double* matrix,
                                          std::int32_t rotationMode) const {
    for (const Drawing& kept : drawings_) {
        // The six matrix entries must be exactly equal, so a placement differing in any bit is a
        // miss.
        if (kept.image.get() == &image && kept.drawn->rotationMode() == rotationMode &&
            std::equal(matrix, matrix + 6, kept.matrix))
            return kept.drawn.get();
    }
    return nullptr;
}

}  // namespace vistrel
