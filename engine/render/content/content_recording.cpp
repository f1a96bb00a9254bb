#include "engine/render/content/content_recording.h"

#include <new>

#include "engine/render/content/operand_stack.h"

namespace vistrel {

namespace {

// What an operand object is taken to keep, besides a string's bytes.
constexpr std::size_t kObjectBytes = 64;

}  // namespace

ContentRecording::ContentRecording(std::size_t maxBytes) : maxBytes_(maxBytes) {}

void ContentRecording::start(std::uint64_t bytes, std::uint64_t position) {
    if (state_ != State::Empty)
        return;
    state_ = State::Recording;
    addStep(nullptr, position, bytes);
}

void ContentRecording::charge(std::size_t bytes) {
    bytes_ += bytes;
    if (bytes_ > maxBytes_)
        drop();
}

void ContentRecording::addOperand(const ObjectRef& object) {
    if (state_ != State::Recording)
        return;
    try {
        operands_.push_back(Operand{object, 0, 0, false, false});
    } catch (const std::bad_alloc&) {
        drop();
        return;
    }
    ++pending_;
    // An object counts as a small one (names and operators are shared with
    // the parser), a string by its bytes on top.
    std::size_t bytes = sizeof(Operand) + kObjectBytes;
    if (const PdfString* string = asString(object.get()))
        bytes += string->size();
    charge(bytes);
}

void ContentRecording::addNumber(bool isReal, std::int32_t intValue, double realValue) {
    if (state_ != State::Recording)
        return;
    try {
        operands_.push_back(Operand{nullptr, realValue, intValue, true, isReal});
    } catch (const std::bad_alloc&) {
        drop();
        return;
    }
    ++pending_;
    charge(sizeof(Operand));
}

void ContentRecording::addStep(const ObjectRef& op, std::uint64_t positionBefore,
                               std::uint64_t bytesAfter) {
    if (state_ != State::Recording)
        return;
    try {
        steps_.push_back(
            Step{op, operands_.size() - pending_, pending_, positionBefore, bytesAfter});
    } catch (const std::bad_alloc&) {
        drop();
        return;
    }
    pending_ = 0;
    charge(sizeof(Step));
}

void ContentRecording::finish() {
    if (state_ != State::Recording)
        return;
    if (steps_.size() < 2 || steps_.back().op || pending_ != 0) {
        drop();
        return;
    }
    state_ = State::Whole;
}

void ContentRecording::drop() {
    state_ = State::Dropped;
    operands_ = {};
    steps_ = {};
    pending_ = 0;
    bytes_ = 0;
}

void ContentRecording::clear() {
    state_ = State::Empty;
    operands_.clear();
    steps_.clear();
    pending_ = 0;
    bytes_ = 0;
}

ObjectRef ContentRecording::replay(std::size_t step, ContentOperandStack& operands) const {
    const Step& s = steps_[step];
    for (std::size_t i = s.firstOperand; i < s.firstOperand + s.operandCount; ++i) {
        const Operand& o = operands_[i];
        if (o.isNumber)
            operands.pushNumber(o.isReal, o.intValue, o.realValue);
        else
            operands.push(o.object);
    }
    return s.op;
}

}  // namespace vistrel
