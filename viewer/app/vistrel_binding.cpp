/*
 * Implements TVistrel's hold on the engine. Connect creates the COM object, advises an EventSink
 * on its connection point, then keeps IVistrel. Each engine method runs through call(), which
 * raises any error a handler threw while the engine was working. Events come in through the sink's
 * Invoke, then InvokeEvent and dispatch, which convert the VARIANT arguments and call the handler
 * slot. The ITreeNode helpers at the end wrap single node calls with checkResult and the same BSTR
 * holders.
 */
#include "viewer/app/vistrel_binding.h"

#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com_client.h"
#include "platform/com/server_module.h"
#include "viewer/app/application.h"
#include "viewer/app/engine_error.h"

namespace brevant {
namespace {

using namespace win;
using namespace VISTRELLib;

// Counts the viewer's own COM objects (the event sinks).
ComModule& hostModule() {
    // A function-local static, so one module is made on first use and every event sink is counted
    // in it.
    static ComModule module;
    return module;
}

// The failure dispatch returns to the engine when an event brings fewer arguments than its handler
// takes.
constexpr HRESULT kBadParamCount = HRESULT(0x8002000Eu);

// A text handed to the engine as a BSTR, freed after the call.
class BstrArg {
public:
    // Allocates with the QString's explicit UTF-16 length. Used as a temporary inside an
    // engine-call expression, the BSTR lives until that call has returned.
    explicit BstrArg(const QString& text)
        : text_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                                  UINT(text.size()))) {}
    ~BstrArg() { SysFreeString(text_); }
    BstrArg(const BstrArg&) = delete;
    BstrArg& operator=(const BstrArg&) = delete;
    operator BSTR() const { return text_; }

private:
    BSTR text_;
};

// A BSTR the engine hands back, freed with this.
class BstrResult {
public:
    BstrResult() = default;
    ~BstrResult() { SysFreeString(text_); }
    BstrResult(const BstrResult&) = delete;
    BstrResult& operator=(const BstrResult&) = delete;
    // Gives the engine the address of a slot that starts null. If the engine fills nothing, text()
    // is empty, because SysStringLen of a null BSTR is 0, and the destructor's SysFreeString does
    // nothing.
    BSTR* put() { return &text_; }
    QString text() const {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(text_),
                                  qsizetype(SysStringLen(text_)));
    }

private:
    BSTR text_ = nullptr;
};

// Maps T to the VARIANT type to coerce to: SHORT becomes VT_I2, LONG becomes VT_I4, and any other
// T becomes VT_R8. VariantChangeType also converts across types, so a VT_I4 of 5 gives 5.0 for a
// double. On failure its HRESULT is returned and value is left as it was.
template <class T>
HRESULT convert(const VARIANT& argument, T& value) {
    constexpr VARTYPE type = std::is_same_v<T, SHORT>  ? VT_I2
                             : std::is_same_v<T, LONG> ? VT_I4
                                                       : VT_R8;
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &argument, 0, type);
    if (FAILED(hr))
        return hr;
    if constexpr (std::is_same_v<T, SHORT>) {
        value = converted.iVal;
    } else if constexpr (std::is_same_v<T, LONG>) {
        value = converted.lVal;
    } else {
        value = converted.dblVal;
    }
    return S_OK;
}

}  // namespace

// The sink advised on the engine's connection point for its events. It
// outlives its owner only while the engine still holds it; the owner
// detaches it when it disconnects, and later events are ignored.
class TVistrel::EventSink : public IDispatch {
public:
    explicit EventSink(TVistrel* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return dispatchIdsOfNames(kVistrelEventMembers, iid, names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // After detach, events still delivered by the engine are acknowledged and dropped.
        if (!owner_)
            return S_OK;
        // Dispatch arguments come last first.
        std::vector<VARIANT> arguments;
        if (params && params->rgvarg) {
            // rgvarg holds the last argument first. For changeOffset(x, y) it is [y, x], and this
            // loop builds [x, y]. The vector holds the VARIANT structs as given, so it is valid
            // only during this Invoke.
            for (UINT i = params->cArgs; i > 0; --i)
                arguments.push_back(params->rgvarg[i - 1]);
        }
        return owner_->InvokeEvent(member, arguments);
    }

    IUnknown* interfaceFor(REFIID iid) {
        // Answers only IUnknown, IDispatch and the engine's event interface; any other IID gets
        // null.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IVistrelEvents)
            return this;
        return nullptr;
    }

private:
    TVistrel* owner_;
};

TVistrel::TVistrel(QObject* parent) : QObject(parent) {}

TVistrel::~TVistrel() {
    Disconnect();
}

void TVistrel::Connect() {
    // A second Connect while an engine is held does nothing.
    if (engine_)
        return;
    void* raw = nullptr;
    // Either an in-process or a local server will do. A failed creation is raised by checkResult
    // before any state changes.
    checkResult(CoCreateInstance(CLSID_Vistrel, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                 IID_IUnknown, &raw));
    auto object = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(raw));
    // Events are advised before IVistrel is queried. If the query fails, Disconnect below
    // unadvises them again before the error is thrown.
    connectEvents(object);
    ComPtr<IVistrel> engine;
    HRESULT hr = object.query(IID_IVistrel, engine);
    if (FAILED(hr)) {
        Disconnect();
        throw EngineError(hr);
    }
    // engine_ is set only once everything succeeded, so isConnected stays false after any failure.
    engine_ = engine;
}

// Advises the sink when the object offers the event connection point; an
// object without one is used without events.
void TVistrel::connectEvents(const ComPtr<IUnknown>& object) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(object.query(IID_IConnectionPointContainer, container)) ||
        FAILED(container->FindConnectionPoint(DIID__IVistrelEvents, point.put())))
        return;
    auto sink = ComObject<EventSink>::create(hostModule(), this);
    DWORD cookie = 0;
    // A sink the engine refused is detached, so any reference the engine may still hold can no
    // longer reach this object.
    if (!sink || FAILED(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie))) {
        if (sink)
            sink->detach();
        return;
    }
    eventPoint_ = point;
    eventCookie_ = cookie;
    // Keeps its own reference to the sink so that Disconnect can detach it even while the engine
    // holds it.
    sink_ = ComPtr<IDispatch>(sink.get());
}

void TVistrel::Disconnect() {
    // Unadvise first stops new events. Detaching next makes events already on their way harmless,
    // and only then is the engine released. Every member is reset, so a second Disconnect is a
    // no-op.
    if (eventPoint_)
        eventPoint_->Unadvise(eventCookie_);
    eventPoint_.reset();
    eventCookie_ = 0;
    if (sink_) {
        static_cast<EventSink*>(sink_.get())->detach();
        sink_.reset();
    }
    engine_.reset();
}

ComPtr<IVistrel> TVistrel::GetDefaultInterface() {
    if (!engine_)
        Connect();
    return engine_;
}

template <class Call>
HRESULT TVistrel::call(Call&& engineCall) {
    // Fetched before the depth changes: connecting may throw, and then no state has been touched.
    ComPtr<IVistrel> engine = GetDefaultInterface();
    // An error kept by an enclosing call stays with that call.
    std::exception_ptr outer = std::exchange(pendingError_, nullptr);
    // While the depth is above zero, keepError stores handler errors instead of reporting them.
    // This covers nested engine calls made from inside a handler.
    ++callDepth_;
    HRESULT hr = engineCall(engine.get());
    --callDepth_;
    // Restores the enclosing call's error before throwing this call's own. For example, a render
    // made by a handler during open raises only its own error, and open's kept error waits for
    // open to return.
    if (std::exception_ptr mine = std::exchange(pendingError_, outer))
        std::rethrow_exception(mine);
    return hr;
}

void TVistrel::keepError(const std::exception_ptr& error) {
    // Only the first error of a call is kept; later ones during the same call are dropped.
    if (callDepth_ == 0) {
        handleException(error);
    } else if (!pendingError_) {
        pendingError_ = error;
    }
}

HRESULT TVistrel::open(const QString& fileName, const QString& password) {
    return call([&](IVistrel* e) { return e->open(BstrArg(fileName), BstrArg(password)); });
}

HRESULT TVistrel::close() {
    return call([](IVistrel* e) { return e->close(); });
}

ComPtr<ITreeNode> TVistrel::root(const QString& name) {
    ComPtr<ITreeNode> node;
    HRESULT hr = call([&](IVistrel* e) { return e->get_root(BstrArg(name), node.put()); });
    // On failure the node is cleared even if the engine wrote one, so callers test only for an
    // empty pointer.
    if (FAILED(hr))
        node.reset();
    return node;
}

HRESULT TVistrel::setRoot(const QString& name, ITreeNode* node) {
    return call([&](IVistrel* e) { return e->put_root(BstrArg(name), node); });
}

ComPtr<ITreeNode> TVistrel::State() {
    ComPtr<ITreeNode> node;
    checkResult(call([&](IVistrel* e) { return e->get_State(node.put()); }));
    return node;
}

void TVistrel::setState(ITreeNode* node) {
    checkResult(call([&](IVistrel* e) { return e->put_State(node); }));
}

HRESULT TVistrel::render() {
    return call([](IVistrel* e) { return e->render(); });
}

HRESULT TVistrel::draw(HDC dc, LONG x, LONG y, LONG width, LONG height, LONG offsetX,
                       LONG offsetY) {
    // The device context crosses the interface as its 32-bit handle number.
    return call([&](IVistrel* e) {
        // Only the low 32 bits of the handle value cross the interface.
        return e->draw(LONG(dc.value), x, y, width, height, offsetX, offsetY);
    });
}

LONG TVistrel::width() {
    LONG value = 0;
    // Getters raise EngineError on failure and otherwise return what the engine wrote, starting
    // from 0.
    checkResult(call([&](IVistrel* e) { return e->get_width(&value); }));
    return value;
}

LONG TVistrel::height() {
    LONG value = 0;
    checkResult(call([&](IVistrel* e) { return e->get_height(&value); }));
    return value;
}

bool TVistrel::pageCut() {
    LONG value = 0;
    checkResult(call([&](IVistrel* e) { return e->get_pageCut(&value); }));
    return value != 0;
}

LONG TVistrel::pages() {
    LONG value = 0;
    checkResult(call([&](IVistrel* e) { return e->get_pages(&value); }));
    return value;
}

void TVistrel::setVisibleRect(LONG width, LONG height) {
    checkResult(call([&](IVistrel* e) { return e->setVisibleRect(width, height); }));
}

QString TVistrel::filename() {
    BstrResult text;
    checkResult(call([&](IVistrel* e) { return e->get_filename(text.put()); }));
    return text.text();
}

HRESULT TVistrel::writePDB(const QString& fileName, ITreeNode* root) {
    return call([&](IVistrel* e) { return e->writePDB(BstrArg(fileName), root); });
}

QString TVistrel::infoInStr() {
    BstrResult text;
    checkResult(call([&](IVistrel* e) { return e->get_infoInStr(text.put()); }));
    return text.text();
}

LONG TVistrel::actualWidth() {
    LONG value = 0;
    checkResult(call([&](IVistrel* e) { return e->get_actualWidth(&value); }));
    return value;
}

LONG TVistrel::actualHeight() {
    LONG value = 0;
    checkResult(call([&](IVistrel* e) { return e->get_actualHeight(&value); }));
    return value;
}

QString TVistrel::securityInfoInStr() {
    BstrResult text;
    checkResult(call([&](IVistrel* e) { return e->get_securityInfoInStr(text.put()); }));
    return text.text();
}

void TVistrel::setWriteMode(BigPDBWriteMode mode) {
    checkResult(call([&](IVistrel* e) { return e->put_writeMode(mode); }));
}

template <class... Args, class Handler>
HRESULT TVistrel::dispatch(const Handler& handler, std::span<const VARIANT> arguments) {
    // An empty slot acknowledges the event without looking at its arguments.
    if (!handler)
        return S_OK;
    // Extra arguments are ignored; too few refuse the event.
    if (arguments.size() < sizeof...(Args))
        return kBadParamCount;
    std::tuple<Args...> values;
    HRESULT hr = S_OK;
    size_t next = 0;
    std::apply(
        [&](auto&... value) {
            ((hr = SUCCEEDED(hr) ? convert(arguments[next++], value) : hr), ...);
        },
        values);
    if (FAILED(hr))
        return hr;
    try {
        // The engine cannot receive a C++ exception, so it is kept and S_OK is returned to the
        // engine.
        std::apply([&](auto&... value) { handler(this, value...); }, values);
    } catch (...) {
        keepError(std::current_exception());
    }
    return S_OK;
}

HRESULT TVistrel::InvokeEvent(DISPID id, std::span<const VARIANT> arguments) {
    switch (id) {
        case VistrelEventsDispid::startProgressIndicator:
            return dispatch<>(OnstartProgressIndicator, arguments);
        case VistrelEventsDispid::setProgressIndicator:
            return dispatch<SHORT>(OnsetProgressIndicator, arguments);
        case VistrelEventsDispid::stopProgressIndicator:
            return dispatch<>(OnstopProgressIndicator, arguments);
        case VistrelEventsDispid::changePage:
            return dispatch<LONG>(OnchangePage, arguments);
        case VistrelEventsDispid::changeOffset:
            return dispatch<LONG, LONG>(OnchangeOffset, arguments);
        case VistrelEventsDispid::changeZoom:
            return dispatch<double>(OnchangeZoom, arguments);
        case VistrelEventsDispid::fitWindow:
            return dispatch<>(OnfitWindow, arguments);
        case VistrelEventsDispid::fitWidth:
            return dispatch<LONG>(OnfitWidth, arguments);
        case VistrelEventsDispid::fitHeight:
            return dispatch<LONG>(OnfitHeight, arguments);
        case VistrelEventsDispid::fitRectangle:
            return dispatch<LONG, LONG, LONG, LONG>(OnfitRectangle, arguments);
        case VistrelEventsDispid::pdbRecordsLimitExceeded:
            return dispatch<>(OnpdbRecordsLimitExceeded, arguments);
    }
    // Ids not listed are acknowledged and ignored.
    return S_OK;
}

QString nodeStateText(ITreeNode* node) {
    BstrResult text;
    checkResult(node->get_stateInStr(text.put()));
    return text.text();
}

void setNodeStateText(ITreeNode* node, const QString& text) {
    checkResult(node->put_stateInStr(BstrArg(text)));
}

QString nodeLinkText(ITreeNode* node) {
    BstrResult text;
    checkResult(node->get_linkInStr(text.put()));
    return text.text();
}

QString nodeAnnotationText(ITreeNode* node) {
    BstrResult text;
    checkResult(node->get_annotationInStr(text.put()));
    return text.text();
}

QString nodeFontInfoText(ITreeNode* node) {
    BstrResult text;
    checkResult(node->get_fontInfoInStr(text.put()));
    return text.text();
}

LONG nodeKids(ITreeNode* node) {
    LONG count = 0;
    checkResult(node->get_kids(&count));
    return count;
}

ComPtr<ITreeNode> nodeKid(ITreeNode* node, LONG index) {
    ComPtr<ITreeNode> kid;
    // Any result other than exactly S_OK, including success codes such as S_FALSE, gives an empty
    // kid.
    if (node->get_kid(index, kid.put()) != S_OK)
        kid.reset();
    return kid;
}

QString nodeName(ITreeNode* node) {
    BstrResult text;
    checkResult(node->get_name(text.put()));
    return text.text();
}

void setNodeName(ITreeNode* node, const QString& name) {
    checkResult(node->put_name(BstrArg(name)));
}

void nodeAddKid(ITreeNode* node, ITreeNode* kid) {
    checkResult(node->addKid(kid));
}

void nodeRemoveKids(ITreeNode* node) {
    checkResult(node->removeKids());
}

}  // namespace brevant
