// Filling a bitmap with a tiling pattern's cell repeated through pattern
// space. Where pattern space runs along the device's axes, the copies do
// not overlap and the steps are whole device pixels, one period of the
// repetition is made into a pattern brush once and the bitmap filled
// through it; elsewhere each pixel is mapped to the cell on its own.
#pragma once

#include <vector>

#include "engine/core/allocator.h"
#include "engine/render/content/matrix.h"
#include "engine/render/raster/geometry.h"
#include "platform/gdi/gdi.h"

namespace vistrel {

class ShadeBitmap;
struct TilingCell;

class TilingFill {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // The cell painted with pattern space mapped to the device by toDevice;
    // both must outlive the fill.
    TilingFill(const TilingCell& cell, const Matrix& toDevice);
    ~TilingFill();
    TilingFill(const TilingFill&) = delete;
    TilingFill& operator=(const TilingFill&) = delete;

    // Fills a bitmap whose top left pixel lies at origin on the device (the
    // bands of one area, one after the other), writing every pixel: those
    // no copy of the cell covers are made transparent, so the bitmap need
    // not be cleared first. False when the matrix cannot be inverted.
    // withBrush false maps every pixel on its own (the brush gives the same
    // pixels).
    bool paint(ShadeBitmap& bitmap, IntPoint origin, bool withBrush = true);

    // The device rows of one period when pattern space runs along the
    // device's axes with whole-pixel steps; 0 otherwise. Bands of twice as
    // many rows or more can be filled through the brush.
    int periodRows() const;

private:
    // The cell's column for each column of the bitmap and its row for each
    // row (-1: none, the pixel stays transparent).
    void mapAxes(IntPoint origin, int w, int h);
    // Whether the columns and rows just mapped for a bitmap at origin are
    // the period's, repeated.
    bool repeats(IntPoint origin);
    bool makeBrush();
    // Fills the bitmap through the brush of one period when the mapping
    // repeats with whole pixels; false (nothing painted) otherwise.
    bool paintThroughBrush(ShadeBitmap& bitmap, IntPoint origin);

    const TilingCell& cell_;
    const Matrix& toDevice_;
    Matrix inverse_;
    bool invertible_ = false;
    bool alongAxes_ = false;
    std::vector<int> columns_, rows_;
    // The device column columns_ starts at, and whether columns_ is known
    // to repeat the period's: the bands of one area share their columns.
    int columnsX_ = 0;
    bool columnsRepeat_ = false;
    // The brush of one period, the device pixel its first pixel stands for,
    // and the period's columns and rows; tried once.
    bool brushTried_ = false;
    win::HBRUSH brush_;
    IntPoint anchor_;
    std::vector<int> periodColumns_, periodRows_;
};

}  // namespace vistrel
