// Scan conversion of closed integer paths into scanline spans. Edges are
// traced once into y-monotone chains with one entry per row; a figure whose
// points all lie on one row (thinner than a pixel) keeps its runs as flat
// crossings of that row, so that it covers the pixels of its edges. A row's
// crossings and its covered spans are assembled on demand and cached. A span
// list can also be laid over another one as a clip (the rows of a clip hold
// the intersection with every older clip of its chain); a clip keeps every
// row it builds, so that the text and fills drawn under it do not build the
// same rows again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/render/raster/geometry.h"
#include "engine/render/raster/path.h"

namespace vistrel {

// Shared by the clips of one device: the bytes their kept rows may still
// take (a row that does not fit is built again whenever it is asked for),
// and where the work of building rows is reported: `rows` rows assembled
// and `crossings` chain entries and crossings walked for them.
struct SpanRowAccount {
    std::size_t room = 0;
    void* owner = nullptr;
    void (*charge)(void* owner, std::uint64_t rows, std::uint64_t crossings) = nullptr;
};

class SpanList {
    VISTREL_POOLED_CLASS(SpanList)

public:
    enum PixelClass { Interior = 1, Edge = 2, Exterior = 4 };
    struct Crossing {
        std::int32_t low;
        std::int32_t high;
        std::int32_t winding;
        friend bool operator==(const Crossing&, const Crossing&) = default;
    };

    // rule: 1 nonzero winding, 0 even-odd.
    explicit SpanList(int rule);
    SpanList(const SpanList&) = delete;
    SpanList& operator=(const SpanList&) = delete;
    virtual ~SpanList();

    // Adds the points of a closed path in device coordinates.
    virtual void AddPath(const Path& path);
    void Finish();
    // Narrows the final box; true when something remains.
    bool Limit(IntPoint origin, IntPoint size);
    bool ScanlineCrossings(std::int32_t y);
    PixelClass Classify(std::int32_t x, std::int32_t y);
    // Boundaries b0 < b1 < ... of the covered pixels [b0, b1), [b2, b3), ...
    // of row y, intersected with every older clip; empty when nothing is
    // covered. Valid until the next call on this list or an older one.
    std::span<const std::int32_t> SpanRow(std::int32_t y);
    // From now on the rows built are reported to the account and kept while
    // its room lasts (for a clip). The account must outlive the list.
    void keepRows(SpanRowAccount* account);
    // Covered by this list's mask: Classify(x, y) & mask.
    bool Covers(std::int32_t x, std::int32_t y) { return (Classify(x, y) & mask_) != 0; }
    // The crossings of row y as (x, width) pairs, left to right: the first
    // one (false when the row has none), then each next one (false after the
    // last).
    bool FirstCrossing(std::int32_t y, std::int32_t& x, std::int32_t& width);
    bool NextCrossing(std::int32_t& x, std::int32_t& width);

    int mask() const { return mask_; }
    void setMask(int mask) { mask_ = mask; }
    int rule() const { return rule_; }
    bool empty() const { return empty_; }
    SpanList* next() const { return next_; }
    void setNext(SpanList* next) { next_ = next; }
    std::int32_t minX() const { return boxX0_; }
    std::int32_t minY() const { return boxY0_; }
    std::int32_t maxX() const { return boxX1_; }
    std::int32_t maxY() const { return boxY1_; }
    // The crossing list of the last row built (for tests and tools).
    const std::vector<Crossing>& crossings() const { return crossings_; }
    // The bytes the kept rows take (for tests).
    std::size_t keptBytes() const { return keptBytes_; }
    // Built from the same edges with the same rule and mask over the same
    // box: every row and every pixel answers as in `other`.
    bool sameCoverage(const SpanList& other) const;

private:
    // A traced segment: n rows of Bresenham entries from column x0. Its
    // entries follow from a closed form of the Bresenham decision, so they
    // are produced row by row while scanning instead of being stored.
    struct Segment {
        std::int32_t base;  // chain entry index of the first row
        std::int32_t n;     // rows (at least 1)
        std::int32_t x0;
        std::int32_t s;  // x step sign
        std::int64_t adx;
        std::int64_t stepQ, stepR;  // 2 adx = stepQ * 2n + stepR (shallow)
        bool steep;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    struct Chain {
        std::int32_t startX = 0, startY = 0;
        std::int32_t endY = 0;
        std::int32_t currentX = 0;
        std::int32_t top = 0, bottom = 0;
        std::int32_t direction = 0;
        std::int32_t segments = 0;
        std::int32_t rows = 0;  // entries 1 .. rows come from segments
        std::uint32_t segFirst = 0;
        friend bool operator==(const Chain&, const Chain&) = default;
    };
    // A run along row y from low to high of a figure that lies on that row
    // alone: edge pixels of no winding.
    struct Flat {
        std::int32_t y, low, high;
        friend bool operator==(const Flat&, const Flat&) = default;
    };
    // Position in a chain's entries with the decision state of its segment.
    struct Cursor {
        std::int32_t pos = INT32_MIN;
        std::int32_t value = 0;
        std::uint32_t seg = 0;
        std::int32_t j = 0;  // row within the segment, 1 .. n
        std::int64_t q = 0, rem = 0;
    };

    // A chain's cursor stands on one of the two entries a row needs; the
    // other one is remembered from the row before.
    struct ChainCursor {
        Cursor cur;
        std::int32_t other = 0;
        std::int32_t otherPos = INT32_MIN;
    };

    std::int32_t segmentValue(const Segment& g, const Cursor& c) const;
    void seekCursor(const Chain& chain, Cursor& c, std::int32_t pos) const;
    void moveCursor(const Chain& chain, Cursor& c, std::int32_t pos) const;
    void rowEntries(const Chain& chain, ChainCursor& cc, std::int32_t i, std::int32_t& c0,
                    std::int32_t& c1) const;

    // Ends the figure being added: its flats stay only when it made no
    // chain (all its points on one row).
    void endFigure();
    void startChain(std::int32_t x, std::int32_t y, int direction);
    void finishChain();
    void traceSegment(std::int64_t dx, std::int64_t dy);
    void addStep(std::int64_t dx, std::int64_t dy);
    void move(std::int32_t x, std::int32_t y);
    void lineTo(std::int32_t x, std::int32_t y);
    void closeChain(std::int32_t x, std::int32_t y);
    void grow(std::int32_t x, std::int32_t y);
    bool coveredClass(std::int64_t winding, int* cls) const;
    std::size_t collectActive(std::int32_t y);
    // The rows around y with the crossings of row y (y alone unless the
    // chains are all straight vertical ones).
    void findSameRows(std::int32_t y);
    // The flats of row y merged into its crossings (sorted by low); answers
    // how many there were.
    std::size_t addFlats(std::int32_t y);
    void buildSpanRow(std::int32_t y);
    // Keeps the span row just built for row y, when the account has room.
    void keepRow(std::int32_t y);
    void dropKeptRows();
    void report(std::uint64_t rows, std::uint64_t crossings) {
        if (account_ && account_->charge)
            account_->charge(account_->owner, rows, crossings);
    }

    SpanList* next_ = nullptr;
    std::int32_t runX0_ = INT32_MAX, runY0_ = INT32_MAX, runX1_ = INT32_MIN, runY1_ = INT32_MIN;
    std::int32_t boxX0_ = 0, boxY0_ = 0, boxX1_ = -1, boxY1_ = -1;
    bool empty_ = true;
    std::int32_t rule_;
    std::int32_t mask_ = 1;

    std::vector<Chain> chains_;
    std::vector<Segment> segments_;     // segments of every chain, in order
    std::vector<ChainCursor> cursors_;  // one per chain
    std::vector<Flat> flats_;           // by row, then low
    // The chains and flats there were when the figure being added began.
    std::size_t figureChains_ = 0, figureFlats_ = 0;
    Chain building_;
    bool buildingOpen_ = false;

    std::int32_t lastX_ = 0, lastY_ = 0;
    std::int64_t pendingDx_ = 0, pendingDy_ = 0;
    int direction_ = 0;


    // Row caches.
    std::vector<Crossing> crossings_;
    std::vector<std::int64_t> prefix_;  // windings summed before each crossing
    std::int32_t cachedRow_ = INT32_MIN;
    bool cachedHas_ = false;
    // Rows from sameLow_ to sameHigh_ have the crossings of cachedRow_: in a
    // list of straight vertical chains, the rows between the first and last
    // rows of its chains.
    std::int32_t sameLow_ = INT32_MAX, sameHigh_ = INT32_MIN;
    bool verticalOnly_ = false;
    std::vector<std::int32_t> spanRow_;
    std::vector<std::int32_t> scratch_;
    std::int32_t spanRowY_ = INT32_MIN;
    // The row the crossing walk is on, and its next crossing.
    std::int32_t walkRow_ = INT32_MIN;
    std::size_t walkNext_ = 0;

    // Chains sorted by top and by bottom, and those crossing the last row.
    std::vector<std::uint32_t> byTop_, byBottom_;
    std::vector<std::uint32_t> active_;
    struct RowItem {
        std::int32_t low, high, winding;
        std::uint32_t chain;
    };
    std::vector<RowItem> rowTmp_;
    std::int32_t activeRow_ = INT32_MIN;
    // Chains looked at by the last full rebuild of the active chains.
    std::uint64_t rescanned_ = 0;

    // Rows kept once built: for each row of the box, where its boundaries
    // start in kept_ and how many there are (-1 while not kept). A row equal
    // to the one above shares its boundaries.
    struct KeptRow {
        std::uint32_t start = 0;
        std::int32_t count = -1;
    };
    SpanRowAccount* account_ = nullptr;
    std::vector<KeptRow> keptRows_;
    std::vector<std::int32_t> kept_;
    std::size_t keptBytes_ = 0;
};

}  // namespace vistrel
