// vistrel-host: a test host that drives the engine exactly as the viewer
// does, through COM alone: CoCreateInstance with the class id (class context
// 5, IUnknown), an IDispatch sink on the connection point of
// _IVistrelEvents, IVistrel by QueryInterface. It links nothing of the
// engine; the engine must be registered (vistrel-regsvr LIBRARY).
//
//   vistrel-host open FILE [--password PW] [--events]
//   vistrel-host render FILE [--password PW] [--page N | --pages N-M|all] [--zoom Z]
//                [--quality Q] [--memory M] [--format F] [--png OUT] [--jpg OUT]
//                [--jpg-file OUT] [--draw OUT] [--events]
//   vistrel-host click FILE --page N [--zoom Z] X Y [--events]
//   vistrel-host tree FILE NAME [--password PW] [--page N | --pages N-M|all] [--zoom Z]
//                [--render]
//   vistrel-host goto FILE INDEX [--events]
//   vistrel-host info FILE [--password PW]
//   vistrel-host store-tree FILE NAME
//   vistrel-host pdb FILE OUT.pdb --views VIEWS [--password PW] [--write-mode N]
//                [--on-limit normal|keep] [--quality Q] [--memory M] [--events]
//   vistrel-host dispids
//
// Output names may hold "%d", replaced by the page number. Exit status: 0
// when every call answered S_OK, 2 when open answered E_ACCESSDENIED, 1
// otherwise (with a line naming the call and its result on standard error).
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/gdi/gdi.h"
#include "typelib/vistrel_typelib.h"

namespace {

using namespace win;
using namespace VISTRELLib;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kAccessDenied = 2;

// ---------------------------------------------------------------------------
// Texts

std::u16string wide(const std::string& utf8) {
    // Decodes UTF-8 by its lead byte: 0xF0 and above takes three continuation bytes, 0xE0 two,
    // 0xC0 one, and any other byte, a stray continuation byte included, stands alone as its own
    // value.
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Only the lead byte's payload bits are kept: 0x3F >> extra gives 0x1F, 0x0F or 0x07. For
        // the bytes C2 B0, cp starts as 0x02 and becomes (0x02 << 6) | 0x30 = 0xB0.
        if (extra)
            cp = c & (0x3F >> extra);
        ++i;
        // The loop stops at the end of the text, so a sequence cut short gives a code point built
        // only from the bytes that are there.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        // A code point beyond 0xFFFF becomes a surrogate pair. For U+1F600, cp - 0x10000 = 0xF600,
        // so the high half is 0xD800 + 0x3D = 0xD83D and the low half is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Turns UTF-16 back into UTF-8. A high surrogate joins the next unit only when one follows. A high
// surrogate at the end, or a lone low one, is written as three bytes of its own value.
std::string narrow(const char16_t* text, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            // The unit after a high surrogate is taken as the low half and skipped by the
            // pre-increment.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // The byte count follows the code point's size: below 0x80 one byte, below 0x800 two,
        // below 0x10000 three, otherwise four.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A BSTR owned for the length of a call.
struct Text {
    // The BSTR has exactly the length of the converted text. A temporary Text lives until the end
    // of the full expression, so Text(x).bstr stays valid for the call it is passed to. Copying is
    // deleted so the string is freed only once.
    explicit Text(const std::string& utf8) {
        std::u16string w = wide(utf8);
        bstr = SysAllocStringLen(w.data(), UINT(w.size()));
    }
    ~Text() { SysFreeString(bstr); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR bstr;
};

// Converts a BSTR handed back by a call and frees it, so the caller must not use it afterwards. A
// null BSTR gives an empty string, since SysStringLen of null is 0.
std::string take(BSTR text) {
    std::string out = narrow(text ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return out;
}

// Names the few results this host expects. Any other value prints as eight hex digits, E_FAIL as
// "0x80004005".
std::string resultName(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_ACCESSDENIED:
            return "E_ACCESSDENIED";
        case E_NOTIMPL:
            return "E_NOTIMPL";
        case E_POINTER:
            return "E_POINTER";
        case E_OUTOFMEMORY:
            return "E_OUTOFMEMORY";
    }
    // Sixteen bytes hold "0x", eight digits and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", unsigned(hr));
    return buffer;
}

// ---------------------------------------------------------------------------
// The event sink

class EventSink final : public IDispatch {
public:
    // When false, Invoke still answers the record-limit event but prints nothing.
    bool print = false;
    // Answers the record-limit event by putting writeMode Normal, as the
    // viewer does.
    IVistrel* answerLimit = nullptr;

    // IUnknown, IDispatch and the events dispinterface all get the same IDispatch pointer with a
    // new reference. Any other id clears the out pointer.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IVistrelEvents) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1, the reference Engine keeps. The destructor is private, so only the
    // Release that reaches zero can delete the sink.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // No type information and no name lookup are offered, so events can only arrive by DISPID.
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // The limit answer comes before the print test, so it happens whether or not events are
    // printed.
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (answerLimit && member == VistrelEventsDispid::pdbRecordsLimitExceeded)
            answerLimit->put_writeMode(BigPDBWriteMode::Normal);
        if (!print)
            return S_OK;
        std::string line = "event ";
        line += eventName(member);
        // Arguments arrive last first.
        for (UINT i = params ? params->cArgs : 0; i > 0; --i) {
            const VARIANT& v = params->rgvarg[i - 1];
            char buffer[32];
            // Only doubles, shorts and longs print their values. Any other argument shows its
            // VARTYPE number.
            if (v.vt == VT_R8) {
                std::snprintf(buffer, sizeof buffer, " %g", v.dblVal);
            } else if (v.vt == VT_I2) {
                std::snprintf(buffer, sizeof buffer, " %d", int(v.iVal));
            } else if (v.vt == VT_I4) {
                std::snprintf(buffer, sizeof buffer, " %d", int(v.lVal));
            } else {
                std::snprintf(buffer, sizeof buffer, " (type %u)", unsigned(v.vt));
            }
            line += buffer;
        }
        std::printf("%s\n", line.c_str());
        return S_OK;
    }

private:
    ~EventSink() = default;

    // Looks the id up in the events member table. An unknown id prints as "event" followed by the
    // number, such as "event42".
    static std::string eventName(DISPID id) {
        for (const DispatchMember& m : kVistrelEventMembers) {
            if (m.id == id)
                return narrow(m.name, std::char_traits<char16_t>::length(m.name));
        }
        return "event" + std::to_string(id);
    }

    std::atomic<ULONG> refs_{1};
};

// ---------------------------------------------------------------------------
// The engine, made as the viewer makes it

struct Engine {
    ComPtr<IVistrel> vistrel;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    EventSink* sink = nullptr;

    // Unadvise runs only when Advise succeeded and left a nonzero cookie. The sink's first
    // reference is released here. The ComPtr members are released after this body, point before
    // vistrel.
    ~Engine() {
        if (point && cookie)
            point->Unadvise(cookie);
        if (sink)
            sink->Release();
    }

    // The steps run in this order: create the object as IUnknown, find the events connection
    // point, advise the sink, then query IVistrel. The sink is therefore connected before any
    // IVistrel call. A false return leaves whatever was already made for the destructor to clean
    // up.
    bool create(bool printEvents) {
        void* raw = nullptr;
        // The engine may come up in-process or as a local server.
        HRESULT hr = CoCreateInstance(CLSID_Vistrel, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, &raw);
        if (hr != S_OK) {
            std::fprintf(stderr,
                         "vistrel-host: CoCreateInstance answered %s (is the engine registered? "
                         "vistrel-regsvr LIBRARY)\n",
                         resultName(hr).c_str());
            return false;
        }
        auto unknown = ComPtr<IUnknown>::adopt(static_cast<IUnknown*>(raw));
        ComPtr<IConnectionPointContainer> container;
        if (unknown.query(IID_IConnectionPointContainer, container) != S_OK ||
            container->FindConnectionPoint(DIID__IVistrelEvents, point.put()) != S_OK) {
            std::fprintf(stderr, "vistrel-host: the engine offers no event connection point\n");
            return false;
        }
        // Engine keeps the sink's initial reference in sink even when Advise fails, and the
        // destructor releases it.
        sink = new EventSink;
        sink->print = printEvents;
        if (point->Advise(sink, &cookie) != S_OK) {
            std::fprintf(stderr, "vistrel-host: the event sink could not be advised\n");
            return false;
        }
        if (unknown.query(IID_IVistrel, vistrel) != S_OK) {
            std::fprintf(stderr, "vistrel-host: the engine has no IVistrel\n");
            return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Options

struct Options {
    std::string command;
    std::string file;
    std::string password;
    // Set by --page or --pages. A single page gives firstPage equal to lastPage. allPages is set
    // only by "all".
    int firstPage = 1, lastPage = 1;
    bool allPages = false;
    double zoom = 1.0;
    // Defaults used for the view text when --quality or --memory is not given.
    int quality = 4, memory = 4;
    int format = 0;
    std::string views;
    // Tells an explicit --write-mode apart from the default 0, which is otherwise never put.
    bool setWriteMode = false;
    int writeMode = 0;
    // Chosen by --on-limit normal. runPdb then lets the sink answer the limit event.
    bool limitNormal = false;
    std::string png, jpg, jpgFile, draw;
    bool events = false;
    bool render = false;
    // Every argument that is not an option. The first becomes the file; the rest are counted per
    // command.
    std::vector<std::string> positional;
};

// Accepts "all", "N" or "N-M". "3" gives 3..3 and "2-5" gives 2..5. "5-2", "0" and "3x" fail. An
// empty text parses as 0 and fails on first < 1.
bool parsePages(const std::string& text, Options& o) {
    if (text == "all") {
        o.allPages = true;
        return true;
    }
    char* end = nullptr;
    long first = std::strtol(text.c_str(), &end, 10);
    long last = first;
    if (*end == '-')
        last = std::strtol(end + 1, &end, 10);
    // The upper bound keeps the conversion to int exact where long is wider.
    if (*end || first < 1 || last < first || last > 0x7FFFFFFF)
        return false;
    o.firstPage = int(first);
    o.lastPage = int(last);
    return true;
}

// argv[1] is the command, and options may appear anywhere after it. The value lambda takes the
// next argument and fails when none is left. Options that a command does not use are accepted
// without complaint.
bool parse(int argc, char** argv, Options& o) {
    if (argc < 2)
        return false;
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--events") {
            o.events = true;
        } else if (a == "--render") {
            o.render = true;
        } else if (a == "--password") {
            if (!value(o.password))
                return false;
        } else if (a == "--page" || a == "--pages") {
            // --page refuses "all" but shares parsePages, so "--page 2-4" is read as a range too.
            if (!value(v) || (a == "--page" && v == "all") || !parsePages(v, o))
                return false;
        } else if (a == "--zoom") {
            if (!value(v))
                return false;
            // strtod and atoi are not checked for trailing text: a non-number reads as 0.
            o.zoom = std::strtod(v.c_str(), nullptr);
        } else if (a == "--quality") {
            if (!value(v))
                return false;
            o.quality = std::atoi(v.c_str());
        } else if (a == "--memory") {
            if (!value(v))
                return false;
            o.memory = std::atoi(v.c_str());
        } else if (a == "--format") {
            if (!value(v))
                return false;
            o.format = std::atoi(v.c_str());
            // Only these four format numbers pass. The same set is checked again in parseViews.
            if (o.format != 0 && o.format != 4 && o.format != 16 && o.format != 17)
                return false;
        } else if (a == "--views") {
            if (!value(o.views))
                return false;
        } else if (a == "--write-mode") {
            if (!value(v))
                return false;
            o.setWriteMode = true;
            o.writeMode = std::atoi(v.c_str());
        } else if (a == "--on-limit") {
            if (!value(v) || (v != "normal" && v != "keep"))
                return false;
            o.limitNormal = v == "normal";
        } else if (a == "--png") {
            if (!value(o.png))
                return false;
        } else if (a == "--jpg") {
            if (!value(o.jpg))
                return false;
        } else if (a == "--jpg-file") {
            if (!value(o.jpgFile))
                return false;
        } else if (a == "--draw") {
            if (!value(o.draw))
                return false;
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            return false;
        } else {
            o.positional.push_back(a);
        }
    }
    // Positional counts per command: dispids none; click two (X Y); tree, goto and store-tree one;
    // pdb one plus a non-empty --views; open, render and info none. Any other command fails here.
    if (o.command == "dispids")
        return o.positional.empty();
    if (o.positional.empty())
        return false;
    o.file = o.positional.front();
    o.positional.erase(o.positional.begin());
    if (o.command == "click")
        return o.positional.size() == 2;
    if (o.command == "tree" || o.command == "goto" || o.command == "store-tree")
        return o.positional.size() == 1;
    if (o.command == "pdb")
        return o.positional.size() == 1 && !o.views.empty();
    return (o.command == "open" || o.command == "render" || o.command == "info") &&
           o.positional.empty();
}

void usage() {
    std::fprintf(stderr,
                 "usage: vistrel-host open FILE [--password PW] [--events]\n"
                 "       vistrel-host render FILE [--password PW] [--page N | --pages N-M|all]\n"
                 "                    [--zoom Z] [--quality Q] [--memory M] [--format F] [--png OUT]\n"
                 "                    [--jpg OUT] [--jpg-file OUT] [--draw OUT] [--events]\n"
                 "       vistrel-host click FILE --page N [--zoom Z] X Y [--events]\n"
                 "       vistrel-host tree FILE NAME [--password PW] [--page N | --pages N-M|all]\n"
                 "                    [--zoom Z] [--render]\n"
                 "       vistrel-host goto FILE INDEX [--events]\n"
                 "       vistrel-host info FILE [--password PW]\n"
                 "       vistrel-host store-tree FILE NAME\n"
                 "       vistrel-host pdb FILE OUT.pdb --views VIEWS [--password PW] [--write-mode N]\n"
                 "                    [--on-limit normal|keep] [--quality Q] [--memory M] [--events]\n"
                 "       vistrel-host dispids\n");
}

// ---------------------------------------------------------------------------
// Calls

// Notes a call's result: true for S_OK; otherwise a line on standard error.
bool check(HRESULT hr, const std::string& call) {
    if (hr == S_OK)
        return true;
    std::fprintf(stderr, "vistrel-host: %s answered %s\n", call.c_str(), resultName(hr).c_str());
    return false;
}

// Only the first "%d" is replaced: "out%d.png" for page 7 gives "out7.png". A pattern without it
// names every page the same, so later pages overwrite earlier ones.
std::string pageName(const std::string& pattern, int page) {
    std::string out = pattern;
    const size_t at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(page));
    return out;
}

// fclose runs even after a short write. Success needs both the full write and a clean close.
bool writeBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The bytes of an image property written to a file.
bool writeProperty(IVistrel& v, bool png, const std::string& path, int page) {
    // Zero-initialized so VariantClear is valid however the getter filled it. The call text only
    // labels messages.
    VARIANT bytes{};
    const std::string call = std::string(png ? "PNG" : "JPG") + " of page " + std::to_string(page);
    if (!check(png ? v.get_PNG(&bytes) : v.get_JPG(&bytes), call))
        return false;
    // Only a byte SAFEARRAY is accepted. The first dimension's element count is used as the byte
    // count.
    bool ok = bytes.vt == (VT_ARRAY | VT_UI1) && bytes.parray;
    if (ok) {
        void* data = nullptr;
        ok = SafeArrayAccessData(bytes.parray, &data) == S_OK;
        if (ok) {
            ok = writeBytes(path, data, bytes.parray->rgsabound[0].cElements);
            SafeArrayUnaccessData(bytes.parray);
        }
    }
    // Frees the array on every path after a successful get, including a failed write.
    VariantClear(&bytes);
    if (!ok)
        std::fprintf(stderr, "vistrel-host: cannot write %s\n", path.c_str());
    return ok;
}

// Rows of red, green, blue bytes as an 8-bit PNG file.
bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
    // The simplified libpng API wants a zeroed png_image with its version set. A row stride of 0
    // means rows packed at width * 3 bytes.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// draw into a 32-bit DIB section made here through the stand-in; its pixels
// written as PNG.
bool drawToFile(IVistrel& v, const std::string& path, int page) {
    // The results of these gets are ignored, so a failure leaves 0 and the DIB section cannot be
    // made.
    LONG width = 0, height = 0;
    v.get_width(&width);
    v.get_height(&height);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes a top-down DIB, so the rows in bits run top to bottom as PNG
    // wants. At 32 bits a pixel is blue, green, red and an unused byte, with no row padding.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // One test covers a failed DC, a failed section and missing pixel memory.
    if (!dc || !section || !bits) {
        std::fprintf(stderr, "vistrel-host: no DIB section of %d x %d\n", int(width), int(height));
        if (section)
            DeleteObject(section);
        DeleteDC(dc);
        return false;
    }
    // The section is selected so draw paints into it. The old object is put back before the bitmap
    // is deleted, since a bitmap still selected into a DC must not be deleted.
    HGDIOBJ old = SelectObject(dc, section);
    bool ok = check(v.draw(LONG(dc.value), 0, 0, width, height, 0, 0),
                    "draw of page " + std::to_string(page));
    if (ok) {
        // Pixel i sits at p[4i..4i+3] as blue, green, red, unused. The bytes 10, 20, 30, 0 become
        // 30, 20, 10 in rgb, and the fourth byte is dropped.
        std::vector<std::uint8_t> rgb(size_t(width) * size_t(height) * 3);
        const auto* p = static_cast<const std::uint8_t*>(bits);
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
            rgb[3 * i] = p[4 * i + 2];
            rgb[3 * i + 1] = p[4 * i + 1];
            rgb[3 * i + 2] = p[4 * i];
        }
        ok = writePng(path, width, height, rgb);
        if (!ok)
            std::fprintf(stderr, "vistrel-host: cannot write %s\n", path.c_str());
    }
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    return ok;
}

// The State text of a view; the zoom in as many digits as it takes to read
// back the same number.
std::string viewText(int page, double zoom, int memory, int quality, int format) {
    // Two zeros come first, then the page, the zoom, memory, quality and format. Page 3 at zoom
    // 1.5, memory 4, quality 4, format 0 gives "0,0,3,1.5,4,4,0". A zoom of 0.1 prints as
    // "0.10000000000000001".
    char text[160];
    std::snprintf(text, sizeof text, "0,0,%d,%.17g,%d,%d,%d", page, zoom, memory, quality, format);
    return text;
}

// The view of a page put through the State node's text and State put.
bool putView(IVistrel& v, const Options& o, int page) {
    // Gets the current State node, rewrites its text and hands it back with State put. The &&
    // chain stops at the first failing step and names it on standard error.
    ComPtr<ITreeNode> state;
    if (!check(v.get_State(state.put()), "State get"))
        return false;
    Text t(viewText(page, o.zoom, o.memory, o.quality, o.format));
    return check(state->put_stateInStr(t.bstr), "stateInStr put") &&
           check(v.put_State(state.get()), "State put");
}

// Prints "(none)" when either the State get or its text get fails.
std::string stateText(IVistrel& v) {
    ComPtr<ITreeNode> state;
    BSTR text = nullptr;
    if (v.get_State(state.put()) != S_OK || state->get_stateInStr(&text) != S_OK)
        return "(none)";
    return take(text);
}

// With no --password the password is an empty BSTR, not null. The open line goes to standard
// output for every result. A nonzero status lets callers return early through their
// if-initializer.
int openDocument(IVistrel& v, const Options& o) {
    Text file(o.file), password(o.password);
    HRESULT hr = v.open(file.bstr, password.bstr);
    std::printf("open %s\n", resultName(hr).c_str());
    if (!check(hr, "open"))
        return hr == E_ACCESSDENIED ? kAccessDenied : kFailed;
    return kOk;
}

// All values print even when a get failed. A filename left null prints as empty text.
int runOpen(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    LONG pages = 0;
    BSTR name = nullptr;
    bool ok = check(v.get_pages(&pages), "pages") && check(v.get_filename(&name), "filename");
    std::printf("pages %d\nfilename %s\nstate %s\n", int(pages), take(name).c_str(),
                stateText(v).c_str());
    return ok ? kOk : kFailed;
}

// The page count matters only for "all". If the pages get fails it stays 0, so "all" renders
// nothing and still returns kOk.
int runRender(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    LONG pages = 0;
    v.get_pages(&pages);
    int first = o.allPages ? 1 : o.firstPage;
    int last = o.allPages ? int(pages) : o.lastPage;
    bool ok = true;
    // A failing page does not stop later pages. Each output is written as call && ok, with the
    // call first, so every output is tried while any failure is kept.
    for (int page = first; page <= last; ++page) {
        if (!putView(v, o, page) || !check(v.render(), "render of page " + std::to_string(page))) {
            ok = false;
            continue;
        }
        LONG width = 0, height = 0;
        v.get_width(&width);
        v.get_height(&height);
        std::printf("page %d width %d height %d\n", page, int(width), int(height));
        LONG cut = 0;
        // Only a successful get with a nonzero value reports the page as cut short.
        if (v.get_pageCut(&cut) == S_OK && cut)
            std::printf("page %d cut short: its work ran out before its content ended\n", page);
        // Flushed so the page line reaches standard output before the writes that follow, whose
        // failures go to standard error.
        std::fflush(stdout);
        if (!o.png.empty())
            ok = writeProperty(v, true, pageName(o.png, page), page) && ok;
        if (!o.jpg.empty())
            ok = writeProperty(v, false, pageName(o.jpg, page), page) && ok;
        if (!o.jpgFile.empty()) {
            Text name(pageName(o.jpgFile, page));
            ok = check(v.writeJPG(name.bstr), "writeJPG of page " + std::to_string(page)) && ok;
        }
        if (!o.draw.empty())
            ok = drawToFile(v, pageName(o.draw, page), page) && ok;
    }
    return ok ? kOk : kFailed;
}

// The view of firstPage, page 1 unless --page is given, is rendered before the click. X and Y come
// from the two positional arguments through atoi.
int runClick(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    if (!putView(v, o, o.firstPage) || !check(v.render(), "render"))
        return kFailed;
    const LONG x = std::atoi(o.positional[0].c_str()), y = std::atoi(o.positional[1].c_str());
    HRESULT hr = v.mouseClick(x, y);
    std::printf("click %s\nstate %s\n", resultName(hr).c_str(), stateText(v).c_str());
    return check(hr, "mouseClick") ? kOk : kFailed;
}

// ---------------------------------------------------------------------------
// Trees

// A text on one line: backslash, tab, line ends and other control
// characters written as escapes.
std::string oneLine(const std::string& text) {
    // Backslash, tab, CR, LF, other control bytes and 0x7F are escaped, so "a<tab>b" prints as
    // a\tb and byte 0x01 as \x01. Bytes from 0x80 up pass through, which keeps UTF-8 intact.
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(c));
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The enum value indexes the names, so their order must match TreeNodeType. A value past the table
// prints "?".
const char* typeName(TreeNodeType type) {
    static const char* const kNames[] = {"State", "TOC", "Link", "Annotation", "Font_Info",
                                         "Word_Info"};
    const auto i = size_t(type);
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

// The node's record text by its type (none for TOC nodes).
std::string recordText(ITreeNode& node, TreeNodeType type) {
    // A TOC node or a failing getter leaves text null, which take turns into an empty string.
    BSTR text = nullptr;
    switch (type) {
        case TreeNodeType::State:
            node.get_stateInStr(&text);
            break;
        case TreeNodeType::Link:
            node.get_linkInStr(&text);
            break;
        case TreeNodeType::Annotation:
            node.get_annotationInStr(&text);
            break;
        case TreeNodeType::Font_Info:
            node.get_fontInfoInStr(&text);
            break;
        case TreeNodeType::Word_Info:
            node.get_wordInfoInStr(&text);
            break;
        case TreeNodeType::TOC:
            break;
    }
    return take(text);
}

// The tree depth first, one node a line: two blanks per level, the type,
// the name and the record text, separated by tabs.
void printTree(ITreeNode& node, int depth) {
    // A failed type get leaves the type as State, and a failed name get prints an empty name.
    TreeNodeType type = TreeNodeType::State;
    node.get_type(&type);
    BSTR name = nullptr;
    node.get_name(&name);
    std::printf("%s%s\t%s\t%s\n", std::string(size_t(depth) * 2, ' ').c_str(), typeName(type),
                oneLine(take(name)).c_str(), oneLine(recordText(node, type)).c_str());
    LONG kids = 0;
    node.get_kids(&kids);
    // Kids are numbered from 1 to the count. A kid that cannot be fetched is skipped with its
    // subtree. The recursion is as deep as the tree.
    for (LONG i = 1; i <= kids; ++i) {
        ComPtr<ITreeNode> kid;
        if (node.get_kid(i, kid.put()) == S_OK && kid)
            printTree(*kid.get(), depth + 1);
    }
}

// Each page gets its view put, is rendered only with --render, and then has the named root
// fetched. A "page N" line precedes each page only when more than one page is asked for.
int runTree(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    LONG pages = 0;
    v.get_pages(&pages);
    const int first = o.allPages ? 1 : o.firstPage;
    const int last = o.allPages ? int(pages) : o.lastPage;
    const Text name(o.positional[0]);
    bool ok = true;
    for (int page = first; page <= last; ++page) {
        if (first != last)
            std::printf("page %d\n", page);
        if (!putView(v, o, page) || (o.render && !check(v.render(), "render of page " +
                                                                        std::to_string(page)))) {
            ok = false;
            continue;
        }
        ComPtr<ITreeNode> root;
        const HRESULT hr = v.get_root(name.bstr, root.put());
        std::printf("root %s\n", resultName(hr).c_str());
        if (hr == S_OK && root)
            printTree(*root.get(), 0);
        // The result is checked after printing, so the root line appears even on failure.
        ok = check(hr, "root get of page " + std::to_string(page)) && ok;
        std::fflush(stdout);
    }
    return ok ? kOk : kFailed;
}

// The INDEX-th node of the tree, depth first from 1 (the root not counted).
ComPtr<ITreeNode> nthNode(ITreeNode& node, long& index) {
    LONG kids = 0;
    node.get_kids(&kids);
    for (LONG i = 1; i <= kids; ++i) {
        ComPtr<ITreeNode> kid;
        if (node.get_kid(i, kid.put()) != S_OK || !kid)
            continue;
        if (--index == 0)
            return kid;
        if (ComPtr<ITreeNode> found = nthNode(*kid.get(), index))
            return found;
    }
    return {};
}

int runGoto(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    // A non-number reads as 0, and 0 or a negative index finds no node.
    long index = std::strtol(o.positional[0].c_str(), nullptr, 10);
    ComPtr<ITreeNode> toc;
    // The temporary Text lives to the end of the full expression, so its BSTR stays valid through
    // get_root.
    if (!check(v.get_root(Text("TOC").bstr, toc.put()), "root get of TOC"))
        return kFailed;
    ComPtr<ITreeNode> node = index > 0 ? nthNode(*toc.get(), index) : ComPtr<ITreeNode>();
    if (!node) {
        std::fprintf(stderr, "vistrel-host: the outline has no node %s\n",
                     o.positional[0].c_str());
        return kFailed;
    }
    // The outline node found is handed to State put as it stands.
    const HRESULT hr = v.put_State(node.get());
    std::printf("goto %s\nstate %s\n", resultName(hr).c_str(), stateText(v).c_str());
    return check(hr, "State put") ? kOk : kFailed;
}

// Both texts are fetched before anything prints. take runs only on the branch where the get
// succeeded. The info text goes through oneLine; the security text prints as is.
int runInfo(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    BSTR info = nullptr, security = nullptr;
    const HRESULT infoResult = v.get_infoInStr(&info);
    const HRESULT securityResult = v.get_securityInfoInStr(&security);
    std::printf("info %s\n", infoResult == S_OK ? oneLine(take(info)).c_str()
                                                : resultName(infoResult).c_str());
    std::printf("security %s\n", securityResult == S_OK ? take(security).c_str()
                                                        : resultName(securityResult).c_str());
    return check(infoResult, "infoInStr") && check(securityResult, "securityInfoInStr") ? kOk
                                                                                          : kFailed;
}

// A new State node of the view text, named.
ComPtr<ITreeNode> sampleNode(const char* view, const char* name) {
    // Makes an in-process TreeNode and sets its state text and name. An empty pointer comes back
    // when any step fails.
    void* raw = nullptr;
    if (CoCreateInstance(CLSID_TreeNode, nullptr, CLSCTX_INPROC_SERVER, IID_ITreeNode, &raw) !=
        S_OK)
        return {};
    auto node = ComPtr<ITreeNode>::adopt(static_cast<ITreeNode*>(raw));
    if (node->put_stateInStr(Text(view).bstr) != S_OK || node->put_name(Text(name).bstr) != S_OK)
        return {};
    return node;
}

int runStoreTree(IVistrel& v, const Options& o) {
    if (int status = openDocument(v, o))
        return status;
    // Names with a Latin-1 letter, letters beyond Latin-1 and quotes.
    ComPtr<ITreeNode> root = sampleNode("0,0,1,1.000000,4,4,0", "Sample \"tree\"");
    ComPtr<ITreeNode> first = sampleNode("10,20,2,1.500000,3,2,16", "Caf\xc3\xa9 \"one\"");
    ComPtr<ITreeNode> nested = sampleNode(
        "0,0,1,2.000000,4,4,4", "\xd0\x97\xd0\xb0\xd0\xba\xd0\xbb\xd0\xb0\xd0\xb4\xd0\xba\xd0\xb0");
    ComPtr<ITreeNode> second = sampleNode("5,6,1,0.750000,4,4,17", "\xce\xa9 two");
    // Any node that failed makes the test stop before addKid. Otherwise the tree is root → first →
    // nested, then root → second.
    if (!root || !first || !nested || !second || first->addKid(nested.get()) != S_OK ||
        root->addKid(first.get()) != S_OK || root->addKid(second.get()) != S_OK) {
        std::fprintf(stderr, "vistrel-host: the sample tree could not be made\n");
        return kFailed;
    }
    // The sample tree is stored under the NAME argument.
    const HRESULT hr = v.put_root(Text(o.positional[0]).bstr, root.get());
    std::printf("root put %s\n", resultName(hr).c_str());
    return check(hr, "root put") ? kOk : kFailed;
}

// ---------------------------------------------------------------------------
// The Palm export

struct View {
    int page;
    double zoom;
    int format;
};

// "all" (every page at zoom 1 in format 4) or page[:zoom[:format]],...
bool parseViews(const std::string& text, int pages, std::vector<View>& views) {
    // "all" yields one view per page, and none when the count is 0, still answering true.
    // "2:1.5:16,3" gives {2, 1.5, 16} and {3, 1, 4}. Explicit pages are not checked against the
    // page count.
    if (text == "all") {
        for (int page = 1; page <= pages; ++page)
            views.push_back({page, 1.0, 4});
        return true;
    }
    size_t start = 0;
    // The <= test makes a trailing comma give an empty last item, which fails the page test. An
    // empty text fails the same way.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(start, comma - start);
        View view{0, 1.0, 4};
        char* end = nullptr;
        const long page = std::strtol(item.c_str(), &end, 10);
        if (end == item.c_str() || page < 1 || page > 0x7FFFFFFF)
            return false;
        view.page = int(page);
        if (*end == ':') {
            view.zoom = std::strtod(end + 1, &end);
            if (*end == ':') {
                view.format = int(std::strtol(end + 1, &end, 10));
                if (view.format != 0 && view.format != 4 && view.format != 16 && view.format != 17)
                    return false;
            }
        }
        // Anything left after the page, zoom or format rejects the whole list.
        if (*end)
            return false;
        views.push_back(view);
        start = comma + 1;
    }
    return !views.empty();
}

// Builds the tree the viewer builds, a root from State get named "ForPalm"
// with a State node per view, and writes it with writePDB.
int runPdb(IVistrel& v, const Options& o, EventSink& sink) {
    // The steps run in this order: open; parse the views, which need the page count; put the write
    // mode if asked; take a State node as root and rename it; add one fresh State node per view;
    // write. Any failure before writePDB returns at once.
    if (int status = openDocument(v, o))
        return status;
    LONG pages = 0;
    v.get_pages(&pages);
    std::vector<View> views;
    if (!parseViews(o.views, int(pages), views)) {
        std::fprintf(stderr, "vistrel-host: bad --views %s\n", o.views.c_str());
        return kFailed;
    }
    if (o.setWriteMode && !check(v.put_writeMode(BigPDBWriteMode(o.writeMode)), "writeMode put"))
        return kFailed;
    ComPtr<ITreeNode> root;
    if (!check(v.get_State(root.put()), "State get") ||
        !check(root->put_name(Text("ForPalm").bstr), "name put"))
        return kFailed;
    for (const View& view : views) {
        ComPtr<ITreeNode> kid;
        // Memory and quality come from the options for every view. Page, zoom and format come from
        // each view.
        Text text(viewText(view.page, view.zoom, o.memory, o.quality, view.format));
        if (!check(v.get_State(kid.put()), "State get") ||
            !check(kid->put_stateInStr(text.bstr), "stateInStr put") ||
            !check(root->addKid(kid.get()), "addKid"))
            return kFailed;
    }
    // answerLimit is set only around writePDB, so limit events at other times change nothing.
    // Clearing it afterwards leaves the sink no pointer to the engine.
    if (o.limitNormal)
        sink.answerLimit = &v;
    const HRESULT hr = v.writePDB(Text(o.positional[0]).bstr, root.get());
    sink.answerLimit = nullptr;
    std::printf("pdb %s\n", resultName(hr).c_str());
    return check(hr, "writePDB") ? kOk : kFailed;
}

// Asks IVistrel for the DISPID of each name in the member table and prints both. A failed lookup
// prints DISPID_UNKNOWN, -1, and makes the status kFailed. The name is copied because
// GetIDsOfNames takes non-const strings.
int runDispids(IVistrel& v) {
    bool ok = true;
    for (const DispatchMember& m : kVistrelMembers) {
        std::u16string name = m.name;
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        ok = check(v.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
                   "GetIDsOfNames") &&
             ok;
        std::printf("%s %d\n", narrow(name.data(), name.size()).c_str(), int(id));
    }
    return ok ? kOk : kFailed;
}

}  // namespace

// A parse failure prints the usage and returns 1 before COM starts. Only S_OK from CoInitialize
// counts. Engine lives in an inner scope so its Unadvise and releases run before CoUninitialize.
// close is called after whichever command ran, once the engine exists. The last branch is reached
// only by dispids, since parse rejects every other command name.
int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return kFailed;
    }
    if (CoInitialize(nullptr) != S_OK) {
        std::fprintf(stderr, "vistrel-host: CoInitialize failed\n");
        return kFailed;
    }
    int status = kFailed;
    {
        Engine engine;
        if (engine.create(o.events)) {
            IVistrel& v = *engine.vistrel.get();
            if (o.command == "open") {
                status = runOpen(v, o);
            } else if (o.command == "render") {
                status = runRender(v, o);
            } else if (o.command == "click") {
                status = runClick(v, o);
            } else if (o.command == "tree") {
                status = runTree(v, o);
            } else if (o.command == "goto") {
                status = runGoto(v, o);
            } else if (o.command == "info") {
                status = runInfo(v, o);
            } else if (o.command == "store-tree") {
                status = runStoreTree(v, o);
            } else if (o.command == "pdb") {
                status = runPdb(v, o, *engine.sink);
            } else {
                status = runDispids(v);
            }
            v.close();
        }
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
