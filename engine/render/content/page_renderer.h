// Draws one page of an open document onto an output device: the page's
// content through a content interpreter, the words shown kept for search,
// then the borders of its link annotations.
#pragma once

#include <cstdint>

namespace vistrel {

class ContentRecording;
class OutputDevice;
class PdfPage;
class ProgressSink;
struct Matrix;

// Whether a render collects the page's words.
enum class PageText {
    Collect,
    // None are collected: the page keeps where this render would have
    // collected them, for a reader to have them collected then.
    Defer,
};

// pageMatrix maps the page's default user space to device pixels; without
// one nothing is drawn. The sink (may be null) hears the content loop's
// progress. The fifth argument is not read. The page keeps its text lines
// from one render to the next. With a recording, an empty one records the
// operations of the page's content and a whole one runs them in place of
// the content (see ContentRecording): it must have been recorded from this
// page; the render that records notes there where it was cut short, and a
// later render with it stops there. True when the page was cut short: its
// work budget (see WorkMeter) ran out before its content ended.
bool renderPage(PdfPage& page, OutputDevice& device, const Matrix* pageMatrix, ProgressSink* sink,
                std::int32_t reserved, PageText text = PageText::Collect,
                ContentRecording* recording = nullptr);

}  // namespace vistrel
