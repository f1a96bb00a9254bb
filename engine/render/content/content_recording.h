// The operations of a page's own content as one render read them, for a
// second render of the same page (the Palm export's overview after its
// view) to run them again without reading, decoding and parsing the content
// once more. Each step keeps what the content loop saw of the input: its
// position before the step and the bytes read after it, so that progress
// reports, the work charged and the end come at the same steps.
//
// The recorded operands are the very objects the first run's handlers took
// from the operand stack, pushed again for every later run: no operator
// handler may change an operand it is given (a number, an array's element,
// a dictionary's entry), or a later run would draw something else.
//
// The render that records, when cut short (its page's work ran out), also
// notes how many operators the page had run then, in all its runs: a later
// render of the page with this recording stops after as many, so that it
// draws what the first one drew and its work stays within what the first
// one's took for as much (at a smaller size, less), recorded or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/object/pdf_object.h"

namespace vistrel {

class ContentOperandStack;

class ContentRecording {
    VISTREL_GLOBAL_ALLOCATOR()

public:
    // At most maxBytes are kept (the lists by their room, an operand object
    // by all it holds: an array's or a dictionary's members, a string's
    // characters); a longer content is not recorded.
    explicit ContentRecording(std::size_t maxBytes);
    ContentRecording(const ContentRecording&) = delete;
    ContentRecording& operator=(const ContentRecording&) = delete;

    // Empty: the next run of the page's content records; whole: it runs the
    // recorded operations; dropped: it reads its content, as without a
    // recording.
    enum class State { Empty, Recording, Whole, Dropped };
    State state() const { return state_; }

    // Starts recording (from Empty only) a run that has read `bytes` bytes
    // of its input, now at `position`: step 0 holds them, the steps read
    // follow it.
    void start(std::uint64_t bytes, std::uint64_t position);
    // Records the operands an operation pushes, one by one, then the
    // operation: its operator (null at the end of the input), the input's
    // position before it and the bytes read after it.
    void addOperand(const ObjectRef& object);
    void addNumber(bool isReal, std::int32_t intValue, double realValue);
    void addStep(const ObjectRef& op, std::uint64_t positionBefore, std::uint64_t bytesAfter);
    // Ends the recording: whole when a step was read and the last one ended
    // the input, dropped otherwise (a run cut short).
    void finish();
    // Drops what was recorded; the page's content is read from then on.
    void drop();
    // Empty again, for another page; the room taken stays for it. The
    // note of a cut goes too.
    void clear();

    // Notes that the render that recorded was cut short after `operators`
    // operators; only the first note counts.
    void noteCut(std::uint64_t operators) {
        if (cutAfter_ == 0)
            cutAfter_ = operators;
    }
    // The operators after which a render stops (0: none noted).
    std::uint64_t cutAfter() const { return cutAfter_; }

    // The recorded steps, for a run over them.
    std::size_t stepCount() const { return steps_.size(); }
    std::uint64_t positionBefore(std::size_t step) const { return steps_[step].positionBefore; }
    std::uint64_t bytesAfter(std::size_t step) const { return steps_[step].bytesAfter; }
    // Pushes step's operands onto the stack and returns its operator.
    ObjectRef replay(std::size_t step, ContentOperandStack& operands) const;

private:
    struct Operand {
        ObjectRef object;
        double realValue = 0;
        std::int32_t intValue = 0;
        bool isNumber = false;
        bool isReal = false;
    };
    struct Step {
        ObjectRef op;
        std::size_t firstOperand = 0;
        std::size_t operandCount = 0;
        std::uint64_t positionBefore = 0;
        std::uint64_t bytesAfter = 0;
    };
    // Adds what an operand object keeps; drops the recording once the lists'
    // room and the objects pass its size.
    void charge(std::size_t objectBytes);

    State state_ = State::Empty;
    std::size_t maxBytes_;
    // What the recorded operand objects keep.
    std::size_t bytes_ = 0;
    std::vector<Operand> operands_;
    std::vector<Step> steps_;
    // Operands recorded since the last step.
    std::size_t pending_ = 0;
    std::uint64_t cutAfter_ = 0;
};

}  // namespace vistrel
