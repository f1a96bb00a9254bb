/*
 * Records the operands and operators of one run of a page's content in two flat lists, so a later
 * run can push them again step by step. addOperand and addNumber append operands and count them in
 * pending_, and addStep turns those pending operands into a Step that names its slice of operands_
 * by first index and count. After each append, the lists' capacities plus an estimate of what the
 * operand objects keep are checked against maxBytes_. Passing that limit, or failing to allocate,
 * drops the recording and gives up its room. Recording begins with start (from Empty only), finish
 * makes it Whole, and clear returns it to Empty.
 */
#include "engine/render/content/content_recording.h"

#include <new>
#include <vector>

#include "engine/render/content/operand_stack.h"

namespace vistrel {

namespace {

// What an operand object is taken to keep, besides a string's bytes.
constexpr std::size_t kObjectBytes = 64;

// What an object keeps: itself, a string's characters, and an array's or a
// dictionary's members, walked without recursion (an operand the parser
// made holds no object twice and no reference to follow).
std::size_t keptBytes(const PdfObject* object) {
    // Each popped entry adds kObjectBytes, a null member included. For example, [1 2.5 /a] costs
    // 64 for the array, 64 for each of its three members, and 2 for the name's one character: 258.
    std::size_t bytes = 0;
    std::vector<const PdfObject*> pending{object};
    while (!pending.empty()) {
        const PdfObject* o = pending.back();
        pending.pop_back();
        bytes += kObjectBytes;
        if (!o)
            continue;
        switch (o->kind()) {
            case kKindString:
            case kKindName:
                // Names are read through PdfString as well, at two bytes a character.
                bytes += static_cast<const PdfString*>(o)->size() * sizeof(char16_t);
                break;
            case kKindArray: {
                const auto* array = static_cast<const PdfArray*>(o);
                for (std::int32_t i = 0; i < array->count(); ++i)
                    pending.push_back(array->at(i));
                break;
            }
            case kKindDict:
                for (const auto& entry : static_cast<const PdfDict*>(o)->entries()) {
                    pending.push_back(entry.key);
                    pending.push_back(entry.value);
                }
                break;
            default:
                break;
        }
    }
    return bytes;
}

}  // namespace

ContentRecording::ContentRecording(std::size_t maxBytes) : maxBytes_(maxBytes) {}

void ContentRecording::start(std::uint64_t bytes, std::uint64_t position) {
    if (state_ != State::Empty)
        return;
    state_ = State::Recording;
    addStep(nullptr, position, bytes);
}

void ContentRecording::charge(std::size_t objectBytes) {
    // The lists by the room they hold, the operand objects by what they keep.
    bytes_ += objectBytes;
    // Capacity, not size, is counted, so the spare room a vector keeps after growing counts
    // against the limit too.
    if (bytes_ + operands_.capacity() * sizeof(Operand) + steps_.capacity() * sizeof(Step) >
        maxBytes_)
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
    // pending_ grows only after the push succeeded, so a dropped operand never enters a step's
    // count.
    ++pending_;
    std::size_t bytes = 0;
    try {
        bytes = keptBytes(object.get());
    } catch (const std::bad_alloc&) {
        drop();
        return;
    }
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
    // Numbers keep no object, but the push may have grown the list's capacity, so the limit is
    // still checked.
    charge(0);
}

void ContentRecording::addStep(const ObjectRef& op, std::uint64_t positionBefore,
                               std::uint64_t bytesAfter) {
    if (state_ != State::Recording)
        return;
    try {
        // The step's operands are the last pending_ ones: with 6 operands recorded and 4 pending,
        // it covers indexes 2 to 5.
        steps_.push_back(
            Step{op, operands_.size() - pending_, pending_, positionBefore, bytesAfter});
    } catch (const std::bad_alloc&) {
        drop();
        return;
    }
    pending_ = 0;
    charge(0);
}

void ContentRecording::finish() {
    if (state_ != State::Recording)
        return;
    // A whole recording needs step 0 from start, at least one step read after it, a last step with
    // a null operator (end of input), and no operands left outside a step.
    if (steps_.size() < 2 || steps_.back().op || pending_ != 0) {
        drop();
        return;
    }
    state_ = State::Whole;
}

void ContentRecording::drop() {
    state_ = State::Dropped;
    // Assigning empty vectors gives up their room, unlike clear, which keeps it for the next page.
    operands_ = {};
    steps_ = {};
    pending_ = 0;
    bytes_ = 0;
}

void ContentRecording::clear() {
    state_ = State::Empty;
    // Only clear forgets the note of a cut; drop leaves it, so a cut render's note outlives its
    // dropped recording.
    cutAfter_ = 0;
    operands_.clear();
    steps_.clear();
    pending_ = 0;
    bytes_ = 0;
}

ObjectRef ContentRecording::replay(std::size_t step, ContentOperandStack& operands) const {
    // step must be below stepCount(); steps_ is indexed without a check.
    const Step& s = steps_[step];
    // Operands are pushed in the order they were recorded, so the stack holds what the first run's
    // operator found.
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
