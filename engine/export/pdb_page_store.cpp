#include "engine/export/pdb_page_store.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/allocator.h"
#include "engine/export/compress_record.h"
#include "engine/export/pdb_file.h"

namespace vistrel {

namespace {

// Packed bytes of the rows are cut into bands of at most this many bytes.
constexpr std::size_t kBandBytes = 62000;

// Codes every row of a page to learn its coded length, and starts an image
// record at every band and wherever the next row would take the record past
// 65,535 bytes. With keep, the coded rows are collected into kept.
bool planRows(const PDBPageRecord& rec, std::vector<std::uint32_t>& lengths,
              std::vector<int32_t>& starts, bool keep, std::vector<std::uint8_t>& kept) {
    const std::size_t rowBytes = rec.rowBytes();
    std::unique_ptr<std::uint8_t[]> coded(new (std::nothrow)
                                              std::uint8_t[compressedCapacity(rowBytes)]);
    if (!coded)
        return false;
    const int32_t rowsPerBand = rec.height / rec.bandCount;
    lengths.resize(std::size_t(rec.height));
    starts.clear();
    kept.clear();
    if (keep)
        kept.reserve(rec.packedSize);
    std::uint64_t inRecord = 0;
    std::size_t length = 0;
    for (int32_t r = 0; r < rec.height; ++r) {
        // A row like the one before (the white between lines) codes as it
        // did: coded still holds that coding.
        const std::uint8_t* row = rec.packed + std::size_t(r) * rowBytes;
        if (r == 0 || std::memcmp(row, row - rowBytes, rowBytes) != 0)
            length = compressRecord(row, rowBytes, coded.get());
        lengths[std::size_t(r)] = std::uint32_t(length);
        if (keep)
            kept.insert(kept.end(), coded.get(), coded.get() + length);
        const bool bandStart =
            r == 0 || (rowsPerBand > 0 && r % rowsPerBand == 0 && r / rowsPerBand < rec.bandCount);
        if (bandStart || (inRecord > 0 && inRecord + length > kMax16)) {
            starts.push_back(r);
            inRecord = 0;
        }
        inRecord += length;
    }
    return true;
}

}  // namespace

std::array<char, 32> pdbName(std::u16string_view name) {
    std::array<char, 32> bytes{};
    for (std::size_t i = 0; i < name.size() && i < bytes.size() - 1 && name[i] != 0; ++i)
        bytes[i] = char(name[i] & 0xFF);
    return bytes;
}

PDBPageStore::PDBPageStore(std::u16string_view name, std::size_t memoryBudget)
    : name_(pdbName(name)), memoryBudget_(memoryBudget) {}

PDBPageStore::~PDBPageStore() {
    work_.finish();
    int32_t position = 0;
    for (const auto& rec : pages_) {
        ++position;
        if (rec->coded.empty())
            spill_.removePage(position);
    }
}

std::unique_ptr<PDBPageRecord> PDBPageStore::newRecord(int32_t width, int32_t height, int32_t page,
                                                       double zoom, std::uint16_t format,
                                                       std::size_t& greySize) {
    if (format != kColor4 && format != kColor16 && format != kColor16a)
        return nullptr;
    if (width < 1 || height < 1 || !(zoom > 0) || !std::isfinite(zoom))
        return nullptr;
    std::unique_ptr<PDBPageRecord> rec(new (std::nothrow) PDBPageRecord);
    if (!rec)
        return nullptr;
    rec->width = width;
    rec->height = height;
    rec->page = page;
    rec->zoom = zoom;
    rec->format = format;
    if (!checkedMultiply(rec->rowBytes(), std::size_t(height), &rec->packedSize) ||
        !checkedMultiply(std::size_t(width), std::size_t(height), &greySize)) {
        return nullptr;
    }
    rec->bandCount = int32_t((rec->packedSize + kBandBytes - 1) / kBandBytes);
    return rec;
}

bool PDBPageStore::reserveBuffers(std::size_t packedSize, std::size_t greySize) {
    try {
        if (packed_.size() < packedSize)
            packed_.resize(packedSize);
        if (grey_.size() < greySize)
            grey_.resize(greySize);
    } catch (const std::bad_alloc&) {
        packed_ = {};
        grey_ = {};
        return false;
    }
    return true;
}

DeviceImage PDBPageStore::imageOf(const PDBPageRecord& rec, const win::RECT* drawn) {
    DeviceImage image;
    image.width = rec.width;
    image.height = rec.height;
    image.format = rec.format;
    if (drawn)
        image.drawn = *drawn;
    return image;
}

void PDBPageStore::useBuffers(DeviceImage& image) {
    image.packed = packed_.data();
    image.grey = grey_.data();
}

bool PDBPageStore::convertNow(std::unique_ptr<PDBPageRecord> rec, std::size_t greySize,
                              const win::RECT* drawn,
                              const std::function<bool(DeviceImage&)>& convert) {
    if (!reserveBuffers(rec->packedSize, greySize))
        return false;
    rec->packed = packed_.data();
    DeviceImage image = imageOf(*rec, drawn);
    useBuffers(image);
    if (!convert(image))
        return false;
    rec->format = image.format;
    current_ = std::move(rec);
    return true;
}

bool PDBPageStore::convertRenderedPage(win::HDC pageDc, int32_t width, int32_t height, int32_t page,
                                       double zoom, std::uint16_t format, const win::RECT* drawn) {
    settle();
    current_.reset();
    std::size_t greySize = 0;
    std::unique_ptr<PDBPageRecord> rec = newRecord(width, height, page, zoom, format, greySize);
    return rec && convertNow(std::move(rec), greySize, drawn, [pageDc](DeviceImage& image) {
               return convertPageImage(pageDc, image, true);
           });
}

bool PDBPageStore::convertRenderedPixels(const PagePixels& pixels, int32_t width, int32_t height,
                                         int32_t page, double zoom, std::uint16_t format,
                                         const win::RECT* drawn, bool paintBack) {
    current_.reset();
    std::size_t greySize = 0;
    std::unique_ptr<PDBPageRecord> rec = newRecord(width, height, page, zoom, format, greySize);
    if (!rec)
        return false;
    if (!inBackground()) {
        return convertNow(std::move(rec), greySize, drawn, [&pixels, paintBack](DeviceImage& image) {
            return convertPagePixels(pixels, image, paintBack);
        });
    }
    DeviceImage image = imageOf(*rec, drawn);
    work_.give([this, pixels, image, packedSize = rec->packedSize, greySize,
                paintBack]() mutable {
        // The buffers are the thread's own until the work is done.
        converted_ = reserveBuffers(packedSize, greySize);
        if (converted_) {
            useBuffers(image);
            converted_ = convertPagePixels(pixels, image, paintBack);
        }
        return converted_;
    });
    // The conversion's one change to the record is known now: a 16-level
    // image from then on.
    if (rec->format == kColor16a)
        rec->format = kColor16;
    current_ = std::move(rec);
    return true;
}

bool PDBPageStore::startBackground() {
    settle();
    return work_.start();
}

bool PDBPageStore::finishBackground() {
    return work_.finish();
}

bool PDBPageStore::codeRows(const PDBPageRecord& rec, int32_t position, CodedRows& rows) {
    const std::size_t room = memoryBudget_ - memoryUsed_;
    try {
        if (!planRows(rec, rows.lengths, rows.starts, rec.packedSize <= room, rows.coded))
            return false;
    } catch (const std::bad_alloc&) {
        // Too little memory to keep the coded rows: the page goes to its file.
        rows.coded = {};
        try {
            if (!planRows(rec, rows.lengths, rows.starts, false, rows.coded))
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (rows.coded.size() > room)
        rows.coded = {};
    return !rows.coded.empty() || spill_.writePage(position + 1, rec.packed, rec.packedSize);
}

void PDBPageStore::keepRows(PDBPageRecord& rec, CodedRows&& rows) {
    // Planned with room for every packed byte, the coded rows take far less.
    rows.coded.shrink_to_fit();
    memoryUsed_ += rows.coded.size();
    rec.packed = nullptr;
    rec.coded = std::move(rows.coded);
    rec.codedLengths = std::move(rows.lengths);
    rec.recordStarts = std::move(rows.starts);
}

int32_t PDBPageStore::spillPage(std::unique_ptr<PdbLinkList> links,
                                std::unique_ptr<PdbAnnotationList> annotations) {
    if (!current_ || (inBackground() && work_.failed()))
        return -1;
    const int32_t position = pages_.count();
    if (inBackground()) {
        PDBPageRecord* rec = current_.get();
        if (!pages_.append(std::move(current_))) {
            current_.reset(rec);
            return -1;
        }
        rec->links = std::move(links);
        rec->annotations = std::move(annotations);
        rec->codingTicket = work_.give([this, rec, position] {
            if (!converted_)
                return false;
            rec->packed = packed_.data();
            CodedRows rows;
            if (!codeRows(*rec, position, rows))
                return false;
            keepRows(*rec, std::move(rows));
            return true;
        });
        return position;
    }
    PDBPageRecord& rec = *current_;
    CodedRows rows;
    if (!codeRows(rec, position, rows))
        return -1;
    if (!pages_.append(std::move(current_))) {
        if (rows.coded.empty())
            spill_.removePage(position + 1);
        return -1;
    }
    keepRows(rec, std::move(rows));
    rec.links = std::move(links);
    rec.annotations = std::move(annotations);
    return position;
}

int32_t PDBPageStore::countRecords() const {
    // Once the work asked is done, every page's image records are known.
    settle();
    return countRecordsAtMost();
}

int32_t PDBPageStore::countRecordsAtMost() const {
    if (pages_.empty())
        return 0;
    std::int64_t n = std::int64_t(pages_.count()) + 1;
    for (const auto& rec : pages_) {
        if (work_.done(rec->codingTicket)) {
            n += rec->imageRecordCount();
        } else {
            // A record starts at each band and where the next row would take
            // it past kMax16 bytes: the record before such a start holds more
            // than kMax16 - longest bytes, and all rows together at most
            // height * longest.
            const std::size_t longest = compressedCapacity(rec->rowBytes());
            std::int64_t starts = rec->height;
            if (longest <= kMax16) {
                starts = std::min<std::int64_t>(
                    starts, std::int64_t(rec->bandCount) +
                                std::int64_t(std::uint64_t(rec->height) * longest /
                                             (std::uint64_t(kMax16) + 1 - longest)));
            }
            n += starts;
        }
        if (rec->links && !rec->links->empty())
            n += 1;
        if (rec->annotations)
            n += std::int64_t(rec->annotations->count()) + 1;
    }
    if (info_)
        n += 1;
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

void PDBPageStore::removeLastPage() {
    settle();
    if (pages_.empty())
        return;
    const PDBPageRecord* last = page(pages_.count() - 1);
    if (last->coded.empty())
        spill_.removePage(pages_.count());
    memoryUsed_ -= last->coded.size();
    pages_.removeLast();
}

void PDBPageStore::setExtraBlock(const PdbInfoTexts& info) {
    info_ = info;
}

const PDBPageRecord* PDBPageStore::page(int32_t position) const {
    settle();
    int32_t i = 0;
    for (const auto& rec : pages_) {
        if (i++ == position)
            return rec.get();
    }
    return nullptr;
}

bool PDBPageStore::write(std::u16string_view fileName) {
    settle();
    if (pages_.empty())
        return false;
    // An export that kept every page in memory cleans up after killed ones
    // all the same.
    spill_.removeLeftovers();
    std::vector<const PDBPageRecord*> pages;
    try {
        for (const auto& rec : pages_)
            pages.push_back(rec.get());
        return writePdbFile(fileName, name_, pages, info_ ? &*info_ : nullptr, spill_);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace vistrel
