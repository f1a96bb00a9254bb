#include "engine/render/content/content_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/content/content_test_util.h"
#include "engine/render/content/operand_stack.h"
#include "engine/render/content/page_renderer.h"

namespace vistrel {
namespace {

using test::Canvas;
using test::RecordingGdiDevice;
using test::RecordingSink;
using test::streamObject;
using test::TestDocument;

// The 200 x 200 point page onto 40 x 40 pixels, and onto 10 x 10.
const Matrix kFifth{0.2, 0, 0, -0.2, 0, 40};
const Matrix kTwentieth{0.05, 0, 0, -0.05, 0, 10};

// What a render shows: the device's calls, the pixels and the progress.
struct Drawn {
    std::vector<std::string> calls;
    std::vector<std::uint32_t> pixels;
    std::vector<std::string> progress;
};

Drawn draw(TestDocument& doc, const Matrix& m, ContentRecording* recording,
           bool* cut = nullptr) {
    const int side = int(std::lround(m.a * 200));
    Canvas canvas(side, side);
    Drawn drawn;
    {
        RecordingGdiDevice device(canvas);
        RecordingSink sink;
        const bool wasCut =
            renderPage(*doc.page(), device, &m, &sink, 0, PageText::Collect, recording);
        if (cut)
            *cut = wasCut;
        drawn.calls = device.log;
        drawn.progress = sink.events;
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            drawn.pixels.push_back(canvas.pixel(x, y));
    }
    return drawn;
}

const char* const kForm =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length 24 >>\n"
    "stream\n0 1 0 rg 0 0 50 50 re f\nendstream";

// A page recorded at one size and run from its recording at another draws
// as its content read at that size does: paths, colours, dashes, a form,
// operands of every kind, an operator out of place, an unknown one, and
// operands left at the end. The recording stays whole for further runs.
TEST(ContentRecordingTest, ARecordedPageDrawsAsItsContent) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"paths", "1 0 0 rg 10 10 100 100 re f 0 0 1 RG 5 w [3 2] 0 d 0 0 m 200 200 l S"},
        {"form", "q 2 0 0 2 20 20 cm /X0 Do Q 0.5 g 150 150 40 40 re f"},
        {"operands",
         "/Span << /ActualText (x) /N [1 2.5 /a] >> BDC 1 0 0 rg 0 0 100 100 re f EMC "
         "BT /F1 12 Tf 10 10 Td [(ab) -20 (c)] TJ ET"},
        {"out of place", "ET foo 0 0 1 rg 20 20 60 60 re f"},
        {"left at the end", "0 0 200 200 re f 1 2 3"},
    };
    for (const auto& c : cases) {
        TestDocument doc("/Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> >>",
                         {streamObject("", c.content), kForm});
        const Drawn read = draw(doc, kFifth, nullptr);
        ContentRecording recording(1 << 20);
        const Drawn recordingRun = draw(doc, kTwentieth, &recording);
        EXPECT_EQ(recordingRun.pixels, draw(doc, kTwentieth, nullptr).pixels) << c.name;
        ASSERT_EQ(recording.state(), ContentRecording::State::Whole) << c.name;
        for (int run = 0; run < 2; ++run) {
            const Drawn replayed = draw(doc, kFifth, &recording);
            EXPECT_EQ(replayed.calls, read.calls) << c.name;
            EXPECT_EQ(replayed.pixels, read.pixels) << c.name;
            EXPECT_EQ(replayed.progress, read.progress) << c.name;
            EXPECT_EQ(recording.state(), ContentRecording::State::Whole) << c.name;
        }
    }
}

// The content of `count` dash arrays of `entries` zeros each, then a line.
std::string dashArrays(int count, int entries) {
    std::string content;
    for (int i = 0; i < count; ++i) {
        content += "[";
        for (int j = 0; j < entries; ++j)
            content += "0 ";
        content += "] 0 d ";
    }
    return content + "0 0 m 200 200 l S";
}

// A content whose inline image is read from the input past the operations,
// or whose operations pass the recording's size (arrays counted by their
// members), is not recorded: later runs read the content, and draw as it
// does.
TEST(ContentRecordingTest, WhatCannotBeRecordedIsRead) {
    const struct {
        const char* name;
        std::string content;
        std::size_t maxBytes;
    } cases[] = {
        {"inline image", "q 200 0 0 200 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x80 EI Q", 1 << 20},
        {"too long", "1 0 0 rg 10 10 100 100 re f 0 0 1 rg 50 50 100 100 re f", 64},
        {"arrays by their members", dashArrays(20, 60), 32 << 10},
    };
    for (const auto& c : cases) {
        TestDocument doc("/Contents 4 0 R", {streamObject("", c.content)});
        const Drawn read = draw(doc, kFifth, nullptr);
        ContentRecording recording(c.maxBytes);
        draw(doc, kTwentieth, &recording);
        EXPECT_EQ(recording.state(), ContentRecording::State::Dropped) << c.name;
        const Drawn again = draw(doc, kFifth, &recording);
        EXPECT_EQ(again.calls, read.calls) << c.name;
        EXPECT_EQ(again.pixels, read.pixels) << c.name;
    }
}

// The recorded operands of every step, as text.
std::vector<std::string> operandTexts(const ContentRecording& recording) {
    std::vector<std::string> texts;
    for (std::size_t step = 0; step < recording.stepCount(); ++step) {
        ContentOperandStack operands;
        recording.replay(step, operands);
        std::string text;
        for (std::int32_t i = operands.count() - 1; i >= 0; --i)
            text += operands.peek(i)->text().toUtf8() + " ";
        texts.push_back(text);
    }
    return texts;
}

// No operator changes an operand it is given: the runs over a recording
// push the very objects the first run's operators took.
TEST(ContentRecordingTest, OperatorsLeaveTheRecordedOperandsAsTheyAre) {
    const char* const contents[] = {
        "[3 2 1] 1 d 2 w 0 0 m 200 200 l S [] 0 d",
        "/GS0 gs /RelativeColorimetric ri 10 10 100 100 re f",
        "/DeviceRGB cs 0.5 0 1 sc /DeviceGray CS 0.2 SC /CS0 cs 1 0 0 scn /P0 scn",
        "/Span << /ActualText (x) /N [1 2.5 /a [2 3]] >> BDC /T /P0 DP /T MP /T BMC EMC EMC",
        "BT /F1 12 Tf [(ab) -20 (c) 3.5] TJ (d) Tj (e) ' 1 2 (f) \" 2 Tz ET",
        "q 2 0 0 2 20 20 cm /X0 Do Q 100 0 d0 /Sh0 sh",
    };
    for (const char* content : contents) {
        TestDocument doc(
            "/Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> "
            "/ExtGState << /GS0 << /LW 3 /D [[4 4] 1] >> >> "
            "/ColorSpace << /CS0 /DeviceRGB >> >>",
            {streamObject("", content), kForm});
        ContentRecording recording(1 << 20);
        draw(doc, kTwentieth, &recording);
        ASSERT_EQ(recording.state(), ContentRecording::State::Whole) << content;
        const std::vector<std::string> recorded = operandTexts(recording);
        for (int run = 0; run < 2; ++run) {
            draw(doc, run == 0 ? kFifth : kTwentieth, &recording);
            EXPECT_EQ(operandTexts(recording), recorded) << content;
        }
    }
}

// A recording that notes a cut after some operators (a form's counted
// with the page's) has a render stop after as many: it draws what the
// content up to there draws, says it was cut, and leaves the note as it is.
TEST(ContentRecordingTest, ARenderStopsWhereTheNoteOfACutSays) {
    const std::string content = "1 0 0 rg 0 0 100 100 re f q 2 0 0 2 20 20 cm /X0 Do Q "
                                "0.5 g 150 150 40 40 re f";
    const struct {
        std::uint64_t operators;
        const char* drawn;
    } cases[] = {
        {3, "1 0 0 rg 0 0 100 100 re f"},
        {7, "1 0 0 rg 0 0 100 100 re f q 2 0 0 2 20 20 cm"},  // the form's fill not reached
        {8, "1 0 0 rg 0 0 100 100 re f q 2 0 0 2 20 20 cm /X0 Do Q"},
        {12, "1 0 0 rg 0 0 100 100 re f q 2 0 0 2 20 20 cm /X0 Do Q 0.5 g 150 150 40 40 re"},
    };
    for (const auto& c : cases) {
        TestDocument doc("/Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> >>",
                         {streamObject("", content), kForm});
        TestDocument shorter("/Contents 4 0 R /Resources << /XObject << /X0 5 0 R >> >>",
                             {streamObject("", c.drawn), kForm});
        ContentRecording recording(1 << 20);
        recording.noteCut(c.operators);
        recording.noteCut(1);
        bool cut = false;
        EXPECT_EQ(draw(doc, kFifth, &recording, &cut).pixels,
                  draw(shorter, kFifth, nullptr).pixels)
            << c.operators;
        EXPECT_TRUE(cut) << c.operators;
        EXPECT_EQ(recording.cutAfter(), c.operators);
    }
}

// A render cut short by its page's work notes how many operators it ran;
// one drawn whole notes nothing, and clear forgets the note.
TEST(ContentRecordingTest, ARenderCutShortNotesWhere) {
    // Twelve forms, each drawing the next four times.
    std::vector<std::string> forms;
    std::string xobjects;
    for (int i = 0; i < 12; ++i) {
        const std::string next = i < 11 ? "/F" + std::to_string(i + 1) + " Do " : "";
        forms.push_back(streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                                     std::string("0 0 10 10 re f ").append(next).append(next).append(next).append(next)));
        xobjects += "/F" + std::to_string(i) + " " + std::to_string(i + 5) + " 0 R ";
    }
    std::vector<std::string> objects{streamObject("", "/F0 Do")};
    objects.insert(objects.end(), forms.begin(), forms.end());
    TestDocument doc("/Contents 4 0 R /Resources << /XObject << " + xobjects + ">> >>", objects);
    ContentRecording recording(1 << 20);
    bool cut = false;
    draw(doc, kTwentieth, &recording, &cut);
    EXPECT_TRUE(cut);
    EXPECT_GT(recording.cutAfter(), 0u);
    EXPECT_EQ(recording.state(), ContentRecording::State::Dropped);
    recording.clear();
    EXPECT_EQ(recording.cutAfter(), 0u);

    TestDocument whole("/Contents 4 0 R", {streamObject("", "0 0 10 10 re f")});
    draw(whole, kTwentieth, &recording, &cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(recording.cutAfter(), 0u);
}

// A run cut short before the end of its input leaves no recording to run.
TEST(ContentRecordingTest, ARecordingWithoutItsEndIsDropped) {
    ContentRecording recording(1 << 20);
    recording.start(0, 0);
    recording.addNumber(false, 1, 1.0);
    recording.addStep(makeRef<PdfNumber>(std::int32_t(1)), 0, 2);
    recording.finish();
    EXPECT_EQ(recording.state(), ContentRecording::State::Dropped);
    recording.clear();
    EXPECT_EQ(recording.state(), ContentRecording::State::Empty);
    recording.start(0, 0);
    recording.addStep(nullptr, 0, 0);
    recording.finish();
    EXPECT_EQ(recording.state(), ContentRecording::State::Whole);
}

}  // namespace
}  // namespace vistrel
