// The control object: construction, the document (open, close), the small
// accessors, events and the late-bound interface.
#include "engine/control/vistrel.h"

#include <new>

#include "engine/constants/name_constants.h"
#include "engine/constants/setting_keys.h"
#include "engine/control/engine_startup.h"
#include "engine/control/held_destinations.h"
#include "engine/control/presets.h"
#include "engine/core/settings_store.h"
#include "engine/core/streams.h"
#include "engine/doc/pdf_catalog.h"
#include "engine/export/pdb_page_store.h"
#include "engine/font/font_registry.h"
#include "engine/font/fonts_folder.h"
#include "engine/parser/pdf_document.h"
#include "engine/render/content/content_recording.h"

namespace vistrel {

using namespace VISTRELLib;
using win::S_FALSE;
using win::S_OK;

namespace {

// Size of the buffer handed to the FileInputStream that open creates for the document file.
constexpr std::size_t kFileBufferSize = 4096;

// A null BSTR reads as the empty text; otherwise SysStringLen gives the length, so the text is
// copied by its stored length rather than up to a terminating zero.
std::u16string textOf(BSTR text) {
    return text ? std::u16string(text, win::SysStringLen(text)) : std::u16string();
}

// The folder of the library file holding the engine, and "fonts/" in it.
std::u16string libraryFontFolder() {
    return std::u16string(engineFontsFolder().view());
}

// The database name of a document file: the name after the last folder
// separator ("/" or "\"), cut before its last ".".
std::u16string databaseName(const std::u16string& fileName) {
    // Worked example: "C:\docs\report.v2.pdf" finds the last "\" and keeps "report.v2.pdf", then
    // cuts at the last "." to give "report.v2". A name without a separator is used whole, and a
    // name without a dot is kept as it is.
    const std::size_t slash = fileName.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos)
        name.resize(dot);
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

Vistrel::Vistrel()
    : events_(*static_cast<win::IConnectionPointContainer*>(this), DIID__IVistrelEvents),
      state_(TreeNode::create()),
      fontFolder_(libraryFontFolder()) {
    // The engine is started with the library's fonts folder before any preset or setting is
    // applied. state_ is null when TreeNode::create fails; the presets are then skipped, and
    // interfaceFor refuses every interface.
    startEngine(WString(fontFolder_.c_str(), std::int32_t(fontFolder_.size())));
    if (state_) {
        const DocState& view = state_->state();
        applyPresets(view.memoryUsage, view.quality);
    }
    // Search is switched on in the settings store each time a control is constructed.
    settingsStore().set(settings::Functionality, settings::EnableSearch,
                        SettingValue::ofBoolean(true));
}

Vistrel::~Vistrel() {
    // The State node is released first. A page bitmap is selected out of the memory DC, by putting
    // back the bitmap it replaced, before both are deleted.
    state_.reset();
    if (memoryDc_) {
        if (pageBitmap_) {
            win::SelectObject(memoryDc_, previousBitmap_);
            win::DeleteObject(pageBitmap_);
        }
        deleteSpareBitmap();
        win::DeleteDC(memoryDc_);
    }
    // With rendering_ cleared, close() closes the document at once instead of only setting
    // closePending_.
    rendering_ = false;
    close();
}

void Vistrel::applyPresets(std::int32_t memoryUsage, std::int32_t quality) {
    const DocState& view = state_->state();
    // The memory preset gets the new memory level together with the quality and memory levels
    // stored in the State node, so the node must already hold the levels it should compare
    // against.
    applyMemoryPreset(memoryUsage, view.quality, view.memoryUsage);
    applyQualityPreset(quality);
}

win::IUnknown* Vistrel::interfaceFor(win::REFIID iid) {
    if (!state_)
        return nullptr;
    // IUnknown and IDispatch are both answered by the IVistrel base, the dual interface. With no
    // State node, every query returns null.
    if (iid == win::IID_IUnknown || iid == win::IID_IDispatch || iid == IID_IVistrel)
        return static_cast<IVistrel*>(this);
    if (iid == win::IID_IConnectionPointContainer)
        return static_cast<win::IConnectionPointContainer*>(this);
    return nullptr;
}

HRESULT Vistrel::EnumConnectionPoints(win::IEnumConnectionPoints** points) {
    // No enumerator is offered; the out pointer is cleared so a caller never reads an unset value.
    // Connection points are reached only through FindConnectionPoint.
    if (points)
        *points = nullptr;
    return win::E_NOTIMPL;
}

HRESULT Vistrel::FindConnectionPoint(win::REFIID iid, win::IConnectionPoint** point) {
    return events_.find(iid, point);
}

// ---------------------------------------------------------------------------
// Events

void Vistrel::fire(win::DISPID event, std::initializer_list<win::VARIANT> arguments) {
    // Nothing fires until the first successful open turns eventsOn_ on.
    if (!eventsOn_)
        return;
    // Dispatch arguments travel last first.
    win::VARIANT reversed[4];
    win::UINT count = 0;
    // Only the last four arguments are copied, last first: {a, b} becomes {b, a} with a count of
    // 2. With no arguments, a null array is passed.
    for (auto it = arguments.end(); it != arguments.begin() && count < 4;)
        reversed[count++] = *--it;
    events_.fire(event, count ? reversed : nullptr, count);
}

void Vistrel::fireLong(win::DISPID event, LONG value) {
    // A single VT_I4 argument.
    win::VARIANT v{};
    v.vt = win::VT_I4;
    v.lVal = value;
    fire(event, {v});
}

void Vistrel::startProgressIndicator() {
    fire(VistrelEventsDispid::startProgressIndicator);
}

void Vistrel::stopProgressIndicator() {
    fire(VistrelEventsDispid::stopProgressIndicator);
}

void Vistrel::setProgressIndicator(std::uint16_t percentage) {
    win::VARIANT v{};
    v.vt = win::VT_I2;
    // The percentage goes out as a VT_I2. Values up to 32767 keep their value.
    v.iVal = win::SHORT(percentage);
    fire(VistrelEventsDispid::setProgressIndicator, {v});
}

// ---------------------------------------------------------------------------
// The document

HRESULT Vistrel::open(BSTR filename, BSTR password) {
    // A render or export in progress is using the document, so open refuses. An open document is
    // then closed; with neither flag set, close() goes straight to closeDocument.
    if (rendering_ || exporting_)
        return S_FALSE;
    if (document_)
        close();
    const std::u16string name = textOf(filename);
    // Every part is built into a local unique_ptr with nothrow allocation. Each early return frees
    // what was built so far and leaves the object with no document, because the previous one is
    // already closed.
    std::unique_ptr<FileInputStream> stream(new (std::nothrow)
                                                FileInputStream(name, kFileBufferSize));
    if (!stream)
        return S_FALSE;
    // The document keeps the raw stream pointer, so the stream must outlive it. closeDocument
    // releases the document before the stream.
    std::unique_ptr<PdfDocument> document(new (std::nothrow) PdfDocument(stream.get(), true));
    if (!document)
        return S_FALSE;
    PdfTrailer* trailer = document->trailer();
    // A password is used only when the trailer's /Encrypt is a dictionary; otherwise it is
    // ignored. A null password is tried as the empty text.
    if (trailer && asDict(trailer->get(names::Encrypt))) {
        const std::u16string given = textOf(password);
        const WString text(given.data(), int32_t(given.size()));
        if (!document->setupSecurity(&text)) {
            // Only a password that does not open the file is refused as such;
            // an encryption this reader does not know is a file it cannot read.
            return document->securityStatus() == SecurityStatus::kWrongPassword
                       ? win::E_ACCESSDENIED
                       : S_FALSE;
        }
    }
    // A null trailer is refused here, after the security step has been skipped for it.
    if (!document->isValid() || !trailer)
        return S_FALSE;
    Ref<PdfDict> info;
    // The /Info dictionary is optional; info_ stays null without it.
    if (PdfRef* infoRef = getTrailerInfo(trailer))
        info = Ref<PdfDict>::share(asDict(infoRef));
    auto catalog = std::make_unique<PdfCatalog>(document.get());
    if (!catalog || !catalog->isLoaded())
        return S_FALSE;
    // The Palm page store is named from the file name, for example "report" for "D:/x/report.pdf".
    std::unique_ptr<PDBPageStore> store(new (std::nothrow) PDBPageStore(databaseName(name)));
    if (!store)
        return S_FALSE;

    // Members change only after every step has succeeded.
    stream_ = std::move(stream);
    document_ = std::move(document);
    info_ = std::move(info);
    catalog_ = std::move(catalog);
    pageStore_ = std::move(store);
    fileName_ = name;

    // From here on, events reach the sinks.
    eventsOn_ = true;
    viewChanged_ = true;
    // A fresh view; the State node keeps its name.
    DocState view = state_->state();
    view.page = 1;
    view.zoom = 1.0;
    view.PalmFormat = VISTRELLib::PalmFormat::NotPalm;
    view.quality = 4;
    view.memoryUsage = 4;
    // The levels are stored before applyPresets runs, because applyPresets reads the old quality
    // and memory levels back from the State node. The view is stored a second time with x and y
    // reset to 0.
    state_->setState(view);
    applyPresets(4, 4);
    view.x = 0;
    view.y = 0;
    state_->setState(view);
    return S_OK;
}

HRESULT Vistrel::close() {
    if (rendering_ || exporting_) {
        // S_OK is returned although the document stays open until the running render or export
        // ends.
        closePending_ = true;
        return S_OK;
    }
    closeDocument();
    return S_OK;
}

void Vistrel::closeDocument() {
    // The pending flag is cleared first, so a deferred close runs only once.
    closePending_ = false;
    pageStore_.reset();
    info_ = nullptr;
    // Destinations that outline nodes hold into the document go with it, so
    // that a node kept longer names nothing instead of a freed document.
    if (document_) {
        const PdfDocument* closing = document_.get();
        // A destination array is judged by its first element. For example, an array whose first
        // entry is a reference into the closing document is dropped. Held objects whose first
        // element is not such a reference are kept.
        heldDestinations().dropIf([closing](PdfObject* held) {
            if (held && held->kind() == kKindArray && static_cast<PdfArray*>(held)->count() > 0)
                held = static_cast<PdfArray*>(held)->at(0);
            return held && held->kind() == kKindRef &&
                   static_cast<PdfRef*>(held)->document() == closing;
        });
    }
    // The catalog lets go of the document's object graph while the document
    // is there; with its pages go the captured words, which held their
    // fonts until now. Then every font only the registry still holds goes,
    // the closed document's among them, while the objects their
    // descriptions hold can still reach their document. The document goes
    // before the stream it reads.
    catalog_.reset();
    if (FontRegistry* registry = fontRegistry())
        registry->purge(-1);
    document_.reset();
    stream_.reset();
    fileName_.clear();
}

std::unique_ptr<PDBPageStore> Vistrel::newPageStore() const {
    // Uses the same naming as open, from the stored file name; null when allocation fails.
    return std::unique_ptr<PDBPageStore>(new (std::nothrow) PDBPageStore(databaseName(fileName_)));
}

HRESULT Vistrel::get_pages(LONG* pVal) {
    if (!pVal)
        return win::E_POINTER;
    *pVal = catalog_ ? catalog_->getPageCount() : 0;
    return S_OK;
}

HRESULT Vistrel::get_filename(BSTR* pVal) {
    return pVal ? newText(fileName_, pVal) : win::E_POINTER;
}

HRESULT Vistrel::get_writeMode(BigPDBWriteMode* pVal) {
    if (!pVal)
        return win::E_POINTER;
    *pVal = writeMode_;
    return S_OK;
}

HRESULT Vistrel::get_pageCut(LONG* pVal) {
    if (!pVal)
        return win::E_POINTER;
    *pVal = pageCut_ ? 1 : 0;
    return S_OK;
}

HRESULT Vistrel::put_writeMode(BigPDBWriteMode newVal) {
    // Any value is stored as given; writePDB refuses a mode of 0 or below.
    writeMode_ = newVal;
    return S_OK;
}

// ---------------------------------------------------------------------------
// IDispatch

HRESULT Vistrel::GetTypeInfoCount(win::UINT* count) {
    return noTypeInfoCount(count);
}

HRESULT Vistrel::GetTypeInfo(win::UINT, win::LCID, win::ITypeInfo** info) {
    return noTypeInfo(info);
}

HRESULT Vistrel::GetIDsOfNames(win::REFIID iid, win::LPOLESTR* names, win::UINT count, win::LCID,
                               win::DISPID* ids) {
    // Names are resolved against the type library's member table.
    return dispatchIdsOfNames(kVistrelMembers, iid, names, count, ids);
}

HRESULT Vistrel::Invoke(win::DISPID member, win::REFIID iid, win::LCID, win::WORD flags,
                        win::DISPPARAMS* params, win::VARIANT* result, win::EXCEPINFO*,
                        win::UINT* argumentError) {
    // IDispatch::Invoke allows only IID_NULL here.
    if (iid != win::IID_NULL)
        return win::DISP_E_UNKNOWNINTERFACE;
    using Kind = DispatchCall::Kind;
    const DispatchCall call(flags, params, result, argumentError);

    auto getLong = [&](auto getter) { return call.getLong(getter); };
    auto getBytes = [&](auto getter) {
        // Byte properties take no arguments. The result is set only when the getter returns S_OK.
        if (HRESULT bad = call.expect(Kind::PropertyGet, 0); bad != S_OK)
            return bad;
        win::VARIANT value{};
        HRESULT hr = getter(&value);
        if (hr == S_OK)
            call.returnVariant(value);
        return hr;
    };
    // Method arguments: texts and numbers by position.
    auto strings = [&](win::UINT n, BSTR* out) {
        // Arguments are read by position and reading stops at the first one that fails, returning
        // its error.
        for (win::UINT i = 0; i < n; ++i) {
            if (HRESULT bad = call.stringArgument(i, &out[i]); bad != S_OK)
                return bad;
        }
        return S_OK;
    };
    auto longs = [&](win::UINT n, LONG* out) {
        for (win::UINT i = 0; i < n; ++i) {
            if (HRESULT bad = call.longArgument(i, &out[i]); bad != S_OK)
                return bad;
        }
        return S_OK;
    };

    switch (member) {
        case VistrelDispid::open: {
            BSTR args[2] = {};
            if (HRESULT bad = call.expect(Kind::Method, 2); bad != S_OK)
                return bad;
            if (HRESULT bad = strings(2, args); bad != S_OK)
                return bad;
            return open(args[0], args[1]);
        }
        case VistrelDispid::close:
            if (HRESULT bad = call.expect(Kind::Method, 0); bad != S_OK)
                return bad;
            return close();
        case VistrelDispid::State: {
            // State is a property: a put takes the node at the value position, and a get takes no
            // arguments.
            if (call.isPut()) {
                if (HRESULT bad = call.expect(Kind::PropertyPut, 1); bad != S_OK)
                    return bad;
                void* raw = nullptr;
                if (HRESULT bad =
                        call.interfaceArgument(call.valuePosition(), IID_ITreeNode, &raw);
                    bad != S_OK)
                    return bad;
                // adopt takes over the reference interfaceArgument returned, so it is released
                // after put_State.
                auto node = win::ComPtr<ITreeNode>::adopt(static_cast<ITreeNode*>(raw));
                return put_State(node.get());
            }
            if (HRESULT bad = call.expect(Kind::PropertyGet, 0); bad != S_OK)
                return bad;
            ITreeNode* node = nullptr;
            HRESULT hr = get_State(&node);
            // The node goes back as the result even when get_State fails, in which case it stays
            // null.
            call.returnDispatch(node);
            return hr;
        }
        case VistrelDispid::render:
            if (HRESULT bad = call.expect(Kind::Method, 0); bad != S_OK)
                return bad;
            return render();
        case VistrelDispid::draw: {
            // Argument order: hdc, x, y, width, height, offsetX, offsetY.
            LONG args[7] = {};
            if (HRESULT bad = call.expect(Kind::Method, 7); bad != S_OK)
                return bad;
            if (HRESULT bad = longs(7, args); bad != S_OK)
                return bad;
            return draw(args[0], args[1], args[2], args[3], args[4], args[5], args[6]);
        }
        case VistrelDispid::width:
            return getLong([&](LONG* v) { return get_width(v); });
        case VistrelDispid::height:
            return getLong([&](LONG* v) { return get_height(v); });
        case VistrelDispid::pages:
            return getLong([&](LONG* v) { return get_pages(v); });
        case VistrelDispid::actualWidth:
            return getLong([&](LONG* v) { return get_actualWidth(v); });
        case VistrelDispid::actualHeight:
            return getLong([&](LONG* v) { return get_actualHeight(v); });
        case VistrelDispid::setVisibleRect:
        case VistrelDispid::mouseClick: {
            LONG args[2] = {};
            if (HRESULT bad = call.expect(Kind::Method, 2); bad != S_OK)
                return bad;
            if (HRESULT bad = longs(2, args); bad != S_OK)
                return bad;
            // Both members take two numbers; the dispid chooses the call.
            return member == VistrelDispid::setVisibleRect ? setVisibleRect(args[0], args[1])
                                                           : mouseClick(args[0], args[1]);
        }
        case VistrelDispid::filename:
            return call.getText([&](BSTR* t) { return get_filename(t); });
        case VistrelDispid::writeJPG: {
            BSTR name = nullptr;
            if (HRESULT bad = call.expect(Kind::Method, 1); bad != S_OK)
                return bad;
            if (HRESULT bad = strings(1, &name); bad != S_OK)
                return bad;
            return writeJPG(name);
        }
        case VistrelDispid::JPG:
            return getBytes([&](win::VARIANT* v) { return get_JPG(v); });
        case VistrelDispid::PNG:
            return getBytes([&](win::VARIANT* v) { return get_PNG(v); });
        case VistrelDispid::writeMode:
            if (call.isPut()) {
                if (HRESULT bad = call.expect(Kind::PropertyPut, 1); bad != S_OK)
                    return bad;
                LONG mode = 0;
                if (HRESULT bad = call.longArgument(call.valuePosition(), &mode); bad != S_OK)
                    return bad;
                // The number is converted to the enum without a range check.
                return put_writeMode(BigPDBWriteMode(mode));
            }
            return getLong([&](LONG* v) {
                BigPDBWriteMode mode{};
                HRESULT hr = get_writeMode(&mode);
                *v = LONG(mode);
                return hr;
            });
        case VistrelDispid::pageCut:
            return getLong([&](LONG* v) { return get_pageCut(v); });
        case VistrelDispid::writePDB: {
            if (HRESULT bad = call.expect(Kind::Method, 2); bad != S_OK)
                return bad;
            BSTR name = nullptr;
            // Argument 0 is the file name and argument 1 the root node.
            if (HRESULT bad = strings(1, &name); bad != S_OK)
                return bad;
            void* raw = nullptr;
            if (HRESULT bad = call.interfaceArgument(1, IID_ITreeNode, &raw); bad != S_OK)
                return bad;
            auto node = win::ComPtr<ITreeNode>::adopt(static_cast<ITreeNode*>(raw));
            return writePDB(name, node.get());
        }
        case VistrelDispid::root: {
            BSTR name = nullptr;
            if (call.isPut()) {
                // root is indexed by name: a put takes the name and the node, a get takes only the
                // name and returns a node.
                if (HRESULT bad = call.expect(Kind::PropertyPut, 2); bad != S_OK)
                    return bad;
                if (HRESULT bad = strings(1, &name); bad != S_OK)
                    return bad;
                void* raw = nullptr;
                if (HRESULT bad = call.interfaceArgument(1, IID_ITreeNode, &raw); bad != S_OK)
                    return bad;
                auto node = win::ComPtr<ITreeNode>::adopt(static_cast<ITreeNode*>(raw));
                return put_root(name, node.get());
            }
            if (HRESULT bad = call.expect(Kind::PropertyGet, 1); bad != S_OK)
                return bad;
            if (HRESULT bad = strings(1, &name); bad != S_OK)
                return bad;
            ITreeNode* node = nullptr;
            HRESULT hr = get_root(name, &node);
            call.returnDispatch(node);
            return hr;
        }
        case VistrelDispid::infoInStr:
            return call.getText([&](BSTR* t) { return get_infoInStr(t); });
        case VistrelDispid::securityInfoInStr:
            return call.getText([&](BSTR* t) { return get_securityInfoInStr(t); });
        case VistrelDispid::info:
        case VistrelDispid::SecurityInfo:
            // These members exchange records, which this dispatcher does not marshal.
            return win::E_NOTIMPL;
        default:
            // Any other dispid is not a member of the object.
            return win::DISP_E_MEMBERNOTFOUND;
    }
}

}  // namespace vistrel
