#include "engine/render/content/content_loop.h"

#include <algorithm>
#include <new>

#include "engine/constants/setting_keys.h"
#include "engine/core/settings_store.h"
#include "engine/doc/content_runner.h"
#include "engine/parser/object_parser.h"
#include "engine/parser/pdf_stream.h"
#include "engine/render/content/content_interpreter.h"
#include "engine/render/content/content_recording.h"
#include "engine/render/content/content_stream_input.h"
#include "engine/render/content/font_renderer.h"
#include "engine/render/content/progress_sink.h"
#include "platform/files/win_time.h"

namespace vistrel {

OperationReader::OperationReader(ObjectParser* parser) : parser_(parser), ended_(!parser) {
    if (Tokenizer* tokenizer = parser_ ? parser_->tokenizer() : nullptr) {
        // Numbers are taken by value only.
        tokenizer->setNumberText(false);
        startCount_ = tokenizer->bytesTaken();
    }
}

void OperationReader::reset(InputStream* input) {
    if (!ok())
        return;
    ended_ = false;
    stopped_ = false;
    recording_ = nullptr;
    replaying_ = false;
    if (parser_->tokenizer())
        parser_->tokenizer()->setStream(input);
    parser_->dropAll();
    for (KnownOperator& known : known_)
        known = KnownOperator{};
    last_ = nullptr;
}

OperationReader::KnownOperator* OperationReader::knownOperator(const WString& text,
                                                               std::uint64_t* key) {
    const std::int32_t n = text.size();
    if (n < 1 || n > 3)
        return nullptr;
    const char16_t* units = text.chars();
    std::uint64_t k = std::uint64_t(n) << 48;
    for (std::int32_t i = 0; i < n; ++i)
        k |= std::uint64_t(units[i]) << (16 * i);
    *key = k;
    return &known_[(k * 0x9E3779B97F4A7C15ull) >> 58];
}

OperatorHandler OperationReader::handlerOf(const ObjectRef& op, const OperatorTable* table) {
    if (!table || !op)
        return nullptr;
    KnownOperator* known = last_;
    if (!known || known->op.get() != op.get())
        return table->find(*op->direct());
    if (known->table != table) {
        known->table = table;
        known->handler = table->find(*op->direct());
    }
    return known->handler;
}

std::uint64_t OperationReader::bytesRead() const {
    if (replaying_)
        return recording_->bytesAfter(nextStep_);
    const Tokenizer* tokenizer = parser_ ? parser_->tokenizer() : nullptr;
    return tokenizer ? tokenizer->bytesTaken() - startCount_ : 0;
}

std::uint64_t OperationReader::inputPosition() const {
    if (replaying_)
        return recording_->positionBefore(std::min(nextStep_ + 1, recording_->stepCount() - 1));
    const Tokenizer* tokenizer = parser_ ? parser_->tokenizer() : nullptr;
    InputStream* input = tokenizer ? tokenizer->stream() : nullptr;
    return input ? input->position() : 0;
}

void OperationReader::useRecording(ContentRecording* recording) {
    recording_ = nullptr;
    replaying_ = false;
    if (!recording || !ok())
        return;
    if (recording->state() == ContentRecording::State::Empty) {
        recording->start(bytesRead(), inputPosition());
        recording_ = recording;
    } else if (recording->state() == ContentRecording::State::Whole &&
               recording->stepCount() > 1 && recording->bytesAfter(0) == bytesRead()) {
        // Step 0 holds the start; the steps read follow it.
        recording_ = recording;
        replaying_ = true;
        nextStep_ = 0;
    }
}

void OperationReader::finishRecording() {
    if (recording_ && !replaying_)
        recording_->finish();
    recording_ = nullptr;
    replaying_ = false;
}

void OperationReader::dropRecording() {
    // A run over a whole recording goes on with it.
    if (!recording_ || replaying_)
        return;
    recording_->drop();
    recording_ = nullptr;
}

ObjectRef OperationReader::readOperator(ContentOperandStack& operands) {
    last_ = nullptr;
    if (replaying_) {
        // The last step ended the input: past it the run has ended.
        if (nextStep_ + 1 >= recording_->stepCount())
            return nullptr;
        return recording_->replay(++nextStep_, operands);
    }
    ContentRecording* recording = recording_;
    const std::uint64_t before = recording ? inputPosition() : 0;
    Tokenizer* tokenizer = parser_->tokenizer();
    ObjectRef op;
    while (!stopped_) {
        const int kind = tokenizer ? tokenizer->NextToken() : int(Tokenizer::kEnd);
        if (kind == Tokenizer::kNumber) {
            if (recording)
                recording->addNumber(tokenizer->isReal, tokenizer->intValue, tokenizer->realValue);
            operands.pushNumber(tokenizer->isReal, tokenizer->intValue, tokenizer->realValue);
            continue;
        }
        std::uint64_t key = 0;
        KnownOperator* known =
            kind == Tokenizer::kKeyword ? knownOperator(tokenizer->text, &key) : nullptr;
        if (known && known->key == key) {
            op = known->op;
            last_ = known;
            break;
        }
        ObjectRef object = parser_->objectOfToken(kind);
        if (!object) {
            stopped_ = true;
            break;
        }
        const PdfObject* d = object->direct();
        if (d && d->kind() == kKindKeyword) {
            if (known) {
                *known = KnownOperator{key, object, nullptr, nullptr};
                last_ = known;
            }
            op = std::move(object);
            break;
        }
        if (recording)
            recording->addOperand(object);
        operands.push(std::move(object));
    }
    if (recording)
        recording->addStep(op, before, bytesRead());
    return op;
}

namespace {

void destroyReader(OperationReader* reader) {
    delete reader;
}

// Makes the runner's tokenizer, parser and reader on its first run; resets
// the reader to the interpreter's input on later runs. Null when the reader
// cannot be had.
OperationReader* prepareReader(ContentRunner& runner, InputStream* input) {
    if (runner.reader) {
        runner.reader->reset(input);
        return runner.reader.get();
    }
    runner.tokenizer.reset(new (std::nothrow) Tokenizer(input));
    if (runner.tokenizer)
        runner.parser.reset(new (std::nothrow) ObjectParser(runner.tokenizer.get()));
    // The shown strings reach the fonts as the bytes they are.
    if (runner.parser)
        runner.parser->setStringsAsBytes(true);
    runner.reader = {new OperationReader(runner.parser.get()), destroyReader};
    return runner.reader.get();
}

// Position in percent of the total, at most 100.
std::uint16_t percentage(std::uint64_t position, std::uint64_t total) {
    if (position >= total)
        return 100;
    return std::uint16_t(static_cast<unsigned __int128>(position) * 100 / total);
}

// The content streams a run reads, for the work their bytes grant the page
// (ContentInterpreter::kContentByteGrant): a page's /Contents, one stream
// after the other, or a form's or glyph procedure's one stream.
class ReadStreams {
public:
    explicit ReadStreams(InputStream* input)
        : joined_(dynamic_cast<ContentStreamInput*>(input)),
          single_(joined_ ? nullptr : dynamic_cast<PdfStream*>(input)) {}

    // Grants the work of `bytes` bytes just read, when the page reads their
    // stream for the first time, within what the stream may grant.
    void grant(ContentInterpreter& interpreter, std::uint64_t bytes) {
        PdfStream* stream = joined_ ? joined_->currentStream() : single_;
        if (stream != last_) {
            last_ = stream;
            room_ = stream && interpreter.firstReading(*stream)
                        ? ContentInterpreter::grantLimit(*stream,
                                                         ContentInterpreter::kContentByteGrant)
                        : 0;
        }
        if (room_ && bytes) {
            const std::uint64_t units =
                std::min(room_, bytes * ContentInterpreter::kContentByteGrant);
            room_ -= units;
            interpreter.grantWork(units);
        }
    }

private:
    ContentStreamInput* joined_;
    PdfStream* single_;
    PdfStream* last_ = nullptr;
    std::uint64_t room_ = 0;  // what the stream read may still grant
};

// Steps until the reader ends, the page's work budget is spent, or
// kMaxIdleSteps steps in a row have read no byte; beforeStep runs ahead of
// each step.
template <class F>
void runSteps(ContentInterpreter& interpreter, OperationReader& reader, F&& beforeStep) {
    std::uint64_t lastCount = reader.bytesRead();
    std::int32_t idle = 0;
    ReadStreams streams(interpreter.contentInput());
    while (!reader.ended() && !interpreter.workSpent()) {
        beforeStep();
        interpreter.step(reader);
        interpreter.countOperator();
        const std::uint64_t count = reader.bytesRead();
        const std::uint64_t bytes = count > lastCount ? count - lastCount : 0;
        streams.grant(interpreter, bytes);
        // The bytes read count as well: operands that no operator takes
        // cost their reading.
        interpreter.chargeWork(ContentInterpreter::kOperatorWork +
                               bytes * ContentInterpreter::kByteWork);
        if (count != lastCount) {
            lastCount = count;
            idle = 0;
        } else if (++idle >= kMaxIdleSteps) {
            reader.setEnded(true);
        }
    }
}

}  // namespace

std::int32_t OperationReader::step(ContentInterpreter& interpreter) {
    return interpreter.step(*this);
}

void OperationReader::run(ContentInterpreter& interpreter) {
    // A step gives 2 exactly when it leaves the reader ended.
    runSteps(interpreter, *this, [] {});
}

bool progressWanted() {
    const SettingValue* value =
        settingsStore().find(settings::Interface, settings::ProgressIndicator);
    return value ? readSettingSwitch(value, false) : true;
}

void runContentStream(ContentRunner& runner, ContentInterpreter& interpreter) {
    interpreter.chargeWork(interpreter.runWork());
    InputStream* input = interpreter.contentInput();
    OperationReader* reader = prepareReader(runner, input);
    if (!reader)
        return;
    // The page's own content (the run that no other run holds) records its
    // operations, or runs those recorded, when the page is given a
    // recording.
    ContentRecording* recording = interpreter.runDepth() == 0 ? interpreter.recording() : nullptr;
    if (recording)
        reader->useRecording(recording);

    // The current table stays: a page started with the reduced map keeps
    // its page-level table until the first change of state.
    interpreter.setStateMap(fullOperatorStateMap());

    PdfDict* savedResources = interpreter.resources();
    if (runner.resources)
        interpreter.setResources(runner.resources.get());
    std::unique_ptr<FontUseMap> savedFonts = interpreter.takeFontUseMap();
    interpreter.enterRun();
    const ContentInterpreter::MarkedSections marked = interpreter.enterMarkedRun();

    ProgressSink* sink = interpreter.progressSink();
    if (sink && progressWanted()) {
        const std::uint64_t total = input ? input->size() : 0;
        sink->startProgressIndicator();
        win::DWORD lastTime = 0;
        std::uint16_t lastPercentage = 0;
        runSteps(interpreter, *reader, [&] {
            const win::DWORD now = win::GetTickCount();
            if (lastTime < win::DWORD(now - 500) && total != 0) {
                const std::uint16_t p = percentage(reader->inputPosition(), total);
                if (p != lastPercentage) {
                    sink->setProgressIndicator(p);
                    lastPercentage = p;
                    lastTime = now;
                }
            }
        });
        sink->stopProgressIndicator();
    } else {
        runSteps(interpreter, *reader, [] {});
    }
    if (recording)
        reader->finishRecording();

    interpreter.leaveMarkedRun(marked);
    interpreter.leaveRun();
    interpreter.setResources(savedResources);
    if (std::unique_ptr<FontUseMap> used = interpreter.takeFontUseMap()) {
        used->forEach([](FontHandle& handle) {
            if (FontRenderer* font = handle.font())
                font->detachDevice();
        });
    }
    interpreter.setFontUseMap(std::move(savedFonts));
    if (FontUseMap* enclosing = interpreter.fontUseMap()) {
        OutputDevice* device = interpreter.device();
        enclosing->forEach([device](FontHandle& handle) {
            if (FontRenderer* font = handle.font())
                font->attachDevice(device, nullptr);
        });
    }
}

std::int32_t ContentInterpreter::step(OperationReader& reader) {
    if (!reader.ok())
        return kStatusEnded;
    const ObjectRef op = reader.readOperator(operands_);
    if (!op) {
        reader.setEnded(true);
        operands_.clear();
        return kStatusEnded;
    }
    reader.setEnded(false);
    const std::int32_t stateBefore = state_;
    const OperatorHandler handler = reader.handlerOf(op, table_);
    if (!handler) {
        operands_.clear();
        trace(op.get(), false, stateBefore, kStatusUnknownOperator);
        return kStatusUnknownOperator;
    }
    const std::int32_t status = handler(*this);
    if (state_ != kStateInlineImage) {
        operands_.clear();
    } else {
        // An inline image's data is read from the input, past the reader.
        reader.dropRecording();
    }
    trace(op.get(), true, stateBefore, status);
    return status;
}

void ContentInterpreter::trace(const PdfObject* op, bool handled, std::int32_t state,
                               std::int32_t status) {
    if (observer_)
        observer_->operatorDone(OperatorTrace{runDepth_ - 1, state, op, handled, status});
}

}  // namespace vistrel
