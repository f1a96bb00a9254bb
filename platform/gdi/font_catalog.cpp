/*
 * Keeps the font faces a program can name in two pools: faces read from files that callers add and
 * remove by path, counted per path, and the system's faces, listed through fontconfig the first
 * time system() runs and opened only when used. family() looks a name up in the added pool, then
 * the system pool, then the Wingdings special case, then fontconfig's strong aliases. substitute()
 * picks serif, sans-serif or monospace from a pitch-and-family value, takes the first of
 * fontconfig's sorted fonts the catalog knows, and caches the result for each generic name.
 * aliases() and substitute() call system() first, because the listing is what creates config_.
 */
#include "platform/gdi/font_catalog.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

#include "platform/files/win_module.h"
#include "platform/gdi/gdi_font.h"

namespace win::font {

namespace {

// Files handed to the font table come from documents: refuse sizes no font
// program has, and read at most this many faces of a collection.
constexpr off_t kMaxFontFile = 64 << 20;
// add() reads min(countFaces, this) faces, so indices from 64 up are never opened.
constexpr long kMaxFacesPerFile = 64;

// Only ASCII A to Z are folded, so names with other bytes match only byte for byte.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = lower(c);
    return r;
}

// The bytes of a regular file of 1 to kMaxFontFile bytes; null for any
// other file or when it cannot be read whole.
Bytes readFontFile(const std::string& path) {
    // stat before open refuses non-regular files (a FIFO, a device) without opening them, since
    // opening some of them can block or have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<std::vector<std::uint8_t>> data;
    // The descriptor is checked again because the path may name another file by the time open
    // runs; empty files and files over 64 MiB are refused here.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        status.st_size <= kMaxFontFile) {
        data = std::make_shared<std::vector<std::uint8_t>>(std::size_t(status.st_size));
        // Short reads continue and EINTR retries; a read of 0 (the file shrank) or any other error
        // drops the buffer, which also ends the loop.
        for (std::size_t done = 0; data && done < data->size();) {
            const ssize_t n = ::read(fd, data->data() + done, data->size() - done);
            if (n > 0)
                done += std::size_t(n);
            else if (!(n < 0 && errno == EINTR))
                data.reset();
        }
    }
    ::close(fd);
    return data;
}

// The file's name without its folder and extension.
std::string fileStem(const std::string& path) {
    // Both slash kinds count: "/x/Foo.Bold.ttf" gives "Foo.Bold", cut to LF_FACESIZE - 1
    // characters.
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name.substr(0, LF_FACESIZE - 1);
}

void sortStyles(FaceList& faces) {
    // Upright before italic, then lighter before heavier; faces with equal keys keep their pool
    // order.
    std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) {
        return std::make_tuple(a->info.italic, a->info.weight) <
               std::make_tuple(b->info.italic, b->info.weight);
    });
}

// Faces of a pool that answer to `name`: by their file's name, else by
// their legacy family, else by their typographic family.
FaceList facesNamed(const FaceList& pool, std::string_view name) {
    // Each entry goes into the first tier it matches, and the first non-empty tier wins, so a
    // file-name match hides every family match in the pool.
    FaceList tiers[3];
    for (const auto& e : pool) {
        if (!e->stem.empty() && sameName(e->stem, name))
            tiers[0].push_back(e);
        else if (sameName(e->info.family, name))
            tiers[1].push_back(e);
        else if (!e->info.typographicFamily.empty() && sameName(e->info.typographicFamily, name))
            tiers[2].push_back(e);
    }
    for (FaceList& r : tiers) {
        if (!r.empty()) {
            sortStyles(r);
            return r;
        }
    }
    return {};
}

// info is copied before face is moved from, since the move leaves the local pointer empty.
std::shared_ptr<FaceEntry> makeEntry(std::shared_ptr<Face> face, std::string path, long index) {
    auto e = std::make_shared<FaceEntry>();
    e->path = std::move(path);
    e->index = index;
    e->info = face->info();
    e->face = std::move(face);
    return e;
}

}  // namespace

// Equal length first, then an ASCII case-insensitive comparison, byte by byte.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A pair compares italic mismatch first, then weight distance: asking for upright 600 among
// upright 400 and upright 700 gives 700 (100 away). The strict < keeps the earlier of two ties; an
// empty list gives null.
std::shared_ptr<FaceEntry> chooseStyle(const FaceList& faces, int weight, bool italic) {
    std::shared_ptr<FaceEntry> best;
    std::pair<bool, int> bestScore;
    for (const auto& e : faces) {
        std::pair<bool, int> score{e->info.italic != italic, std::abs(e->info.weight - weight)};
        if (!best || score < bestScore) {
            best = e;
            bestScore = score;
        }
    }
    return best;
}

// A null result leaves face empty, so the next call tries to open it again.
std::shared_ptr<Face> FaceEntry::open() {
    if (!face)
        face = Face::open(path, index);
    return face;
}

namespace {

// The functions of fontconfig the catalog calls. The library is loaded when
// the system's fonts are first listed: a program that draws with no system
// font never pays for loading it. Null when it cannot be loaded, which
// leaves the system with no fonts.
struct Fontconfig {
    decltype(&FcInitLoadConfigAndFonts) initLoadConfigAndFonts;
    decltype(&FcConfigDestroy) configDestroy;
    decltype(&FcConfigSubstitute) configSubstitute;
    decltype(&FcDefaultSubstitute) defaultSubstitute;
    decltype(&FcFontList) fontList;
    decltype(&FcFontSort) fontSort;
    decltype(&FcFontSetDestroy) fontSetDestroy;
    decltype(&FcObjectSetBuild) objectSetBuild;
    decltype(&FcObjectSetDestroy) objectSetDestroy;
    decltype(&FcPatternCreate) patternCreate;
    decltype(&FcPatternDestroy) patternDestroy;
    decltype(&FcPatternAddString) patternAddString;
    decltype(&FcPatternGetString) patternGetString;
    decltype(&FcPatternGetInteger) patternGetInteger;
    decltype(&FcPatternGetWithBinding) patternGetWithBinding;
};

// fc is filled in place and returned only when all fifteen symbols resolve; otherwise the catalog
// behaves as if the system had no fonts.
const Fontconfig* loadFontconfig() {
    const HMODULE library = LoadLibraryA(VISTREL_FONTCONFIG_LIBRARY);
    if (!library)
        return nullptr;
    static Fontconfig fc{};
    const bool all =
        GetProcAddressAs(library, "FcInitLoadConfigAndFonts", fc.initLoadConfigAndFonts) &&
        GetProcAddressAs(library, "FcConfigDestroy", fc.configDestroy) &&
        GetProcAddressAs(library, "FcConfigSubstitute", fc.configSubstitute) &&
        GetProcAddressAs(library, "FcDefaultSubstitute", fc.defaultSubstitute) &&
        GetProcAddressAs(library, "FcFontList", fc.fontList) &&
        GetProcAddressAs(library, "FcFontSort", fc.fontSort) &&
        GetProcAddressAs(library, "FcFontSetDestroy", fc.fontSetDestroy) &&
        GetProcAddressAs(library, "FcObjectSetBuild", fc.objectSetBuild) &&
        GetProcAddressAs(library, "FcObjectSetDestroy", fc.objectSetDestroy) &&
        GetProcAddressAs(library, "FcPatternCreate", fc.patternCreate) &&
        GetProcAddressAs(library, "FcPatternDestroy", fc.patternDestroy) &&
        GetProcAddressAs(library, "FcPatternAddString", fc.patternAddString) &&
        GetProcAddressAs(library, "FcPatternGetString", fc.patternGetString) &&
        GetProcAddressAs(library, "FcPatternGetInteger", fc.patternGetInteger) &&
        GetProcAddressAs(library, "FcPatternGetWithBinding", fc.patternGetWithBinding);
    return all ? &fc : nullptr;
}

const Fontconfig* fontconfig() {
    // The local static makes the load happen once; a failed load is remembered and never retried.
    static const Fontconfig* const fc = loadFontconfig();
    return fc;
}

}  // namespace

// Set only once fontconfig is loaded.
struct Catalog::Config {
    FcConfig* config = nullptr;
    // config is set only after fontconfig() returned a loaded library, so the call here cannot
    // reach a null table.
    ~Config() {
        if (config)
            fontconfig()->configDestroy(config);
    }
};

namespace {

// Kept until the last static destructors run, like the handle table: fonts
// released while a program or library ends still reach it.
Catalog* theCatalog = nullptr;

// Clears the pointer after deleting, so a later instance() call builds a new catalog rather than
// reaching a deleted one.
__attribute__((destructor(101))) void destroyCatalog() {
    delete theCatalog;
    theCatalog = nullptr;
}

}  // namespace

Catalog& Catalog::instance() {
    if (!theCatalog)
        theCatalog = new Catalog;
    return *theCatalog;
}

Catalog::~Catalog() = default;

// The flag is set only when readSystemFaces returns, so an exception thrown during the listing
// leaves it false and the next call lists again; an empty listing is not retried.
const FaceList& Catalog::system() {
    if (!systemListed_) {
        readSystemFaces();
        systemListed_ = true;
    }
    return system_;
}

void Catalog::readSystemFaces() {
    // A listing an error broke off is run again from the start.
    system_.clear();
    // config_ is replaced before any early return, so after system() callers may dereference
    // config_; its config stays null when fontconfig or its configuration cannot be loaded.
    config_ = std::make_unique<Config>();
    const Fontconfig* fc = fontconfig();
    if (!fc)
        return;
    config_->config = fc->initLoadConfigAndFonts();
    if (!config_->config)
        return;

    std::vector<std::pair<std::string, int>> files;
    FcPattern* pattern = fc->patternCreate();
    // Only the file, the face index and the format are asked for; the family names come from
    // reading each file.
    FcObjectSet* objects = fc->objectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr);
    if (FcFontSet* set = fc->fontList(config_->config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcChar8* format = nullptr;
            int index = 0;
            if (fc->patternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // A font with no reported format is kept; one with a format other than TrueType or CFF
            // is skipped.
            if (fc->patternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch) {
                std::string_view f(reinterpret_cast<const char*>(format));
                if (f != "TrueType" && f != "CFF")
                    continue;
            }
            fc->patternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            files.emplace_back(reinterpret_cast<const char*>(file), index);
        }
        fc->fontSetDestroy(set);
    }
    fc->objectSetDestroy(objects);
    fc->patternDestroy(pattern);

    // Sorting then unique drops (file, index) pairs fontconfig lists more than once.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    // Each face is closed once read.
    const std::shared_ptr<FreeType> library = FreeType::get();
    for (const auto& [file, index] : files) {
        // Faces whose info cannot be read, or that have no family name, are left out.
        std::optional<FaceInfo> info = Face::readInfo(file, index, library);
        if (info && !info->family.empty()) {
            // The face is opened when a font uses it.
            auto e = std::make_shared<FaceEntry>();
            e->path = file;
            e->index = index;
            e->info = std::move(*info);
            system_.push_back(std::move(e));
        }
    }
    // Case-insensitive order by family; the stable sort keeps file order inside each family, and
    // substitute's fallback takes the first entry.
    std::stable_sort(system_.begin(), system_.end(), [](const auto& a, const auto& b) {
        return lowered(a->info.family) < lowered(b->info.family);
    });
}

// Families fontconfig puts in place of a name as strong as the name itself:
// the metric-compatible aliases, not the generic fallbacks.
std::vector<std::string> Catalog::aliases(std::string_view name) {
    std::vector<std::string> r;
    system();
    if (!config_ || !config_->config)
        return r;
    const Fontconfig* fc = fontconfig();
    FcPattern* pattern = fc->patternCreate();
    std::string n(name);
    fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(n.c_str()));
    // Substitution appends the configured families after the name; reading stops at the first weak
    // binding or non-string value, so only the strong ones are collected, and the name itself is
    // dropped.
    if (fc->configSubstitute(config_->config, pattern, FcMatchPattern)) {
        for (int i = 0;; ++i) {
            FcValue value;
            FcValueBinding binding;
            if (fc->patternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) != FcResultMatch)
                break;
            if (binding == FcValueBindingWeak || value.type != FcTypeString)
                break;
            std::string family(reinterpret_cast<const char*>(value.u.s));
            if (!sameName(family, name))
                r.push_back(std::move(family));
        }
    }
    fc->patternDestroy(pattern);
    return r;
}

FaceList Catalog::family(std::string_view name) {
    if (name.empty())
        return {};
    // The added pools are merged on every call, in the order they were added.
    FaceList added;
    for (const Added& a : added_)
        added.insert(added.end(), a.faces.begin(), a.faces.end());
    FaceList r = facesNamed(added, name);
    if (!r.empty())
        return r;
    r = facesNamed(system(), name);
    if (!r.empty())
        return r;
    // The engine maps the Dingbats of documents to "Wingdings"; the URW
    // Dingbats face has the symbols they ask for.
    if (sameName(name, "Wingdings")) {
        // system_ is used directly: system() at the line above has already filled it.
        r = facesNamed(system_, "D050000L");
        if (!r.empty())
            return r;
    }
    for (const std::string& alias : aliases(name)) {
        r = facesNamed(system_, alias);
        if (!r.empty())
            return r;
    }
    return {};
}

// The high nibble chooses the family and the low two bits the pitch: FF_ROMAN gives serif even
// when fixed-pitch; FF_MODERN or FIXED_PITCH gives monospace; anything else gives sans-serif.
FaceList Catalog::substitute(int pitchAndFamily) {
    const FaceList& sys = system();
    if (sys.empty() || !config_->config)
        return {};
    const Fontconfig* fc = fontconfig();
    const char* generic = "sans-serif";
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        generic = "serif";
    else if ((pitchAndFamily & 0xF0) == FF_MODERN || (pitchAndFamily & 3) == FIXED_PITCH)
        generic = "monospace";
    // r refers into the map, so what is filled below is cached for the next call with the same
    // generic.
    FaceList& r = substitutes_[generic];
    if (!r.empty())
        return r;
    // Maps fontconfig's (file, index) answers back to catalog entries.
    std::map<std::pair<std::string, long>, std::shared_ptr<FaceEntry>> byFile;
    for (const auto& e : sys)
        byFile.emplace(std::make_pair(e->path, e->index), e);

    FcPattern* pattern = fc->patternCreate();
    fc->patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    fc->configSubstitute(config_->config, pattern, FcMatchPattern);
    fc->defaultSubstitute(pattern);
    FcResult result;
    if (FcFontSet* set = fc->fontSort(config_->config, pattern, FcFalse, nullptr, &result)) {
        // The first sorted font that the catalog holds decides the family; the loop ends once r
        // has faces.
        for (int i = 0; i < set->nfont && r.empty(); ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (fc->patternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            fc->patternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            auto it = byFile.find({reinterpret_cast<const char*>(file), index});
            if (it != byFile.end())
                r = facesNamed(sys, it->second->info.family);
        }
        fc->fontSetDestroy(set);
    }
    fc->patternDestroy(pattern);
    // Fallback: the alphabetically first system family, which always matches its own name, so a
    // non-empty system list never yields an empty result.
    if (r.empty())
        r = facesNamed(sys, sys.front()->info.family);
    return r;
}

std::vector<FaceList> Catalog::families() {
    // emplace keeps the first spelling seen, from the added faces before the system's, and the map
    // orders families by their lower-cased names.
    std::map<std::string, std::string> names;  // lower-cased -> as written
    for (const Added& a : added_) {
        for (const auto& e : a.faces)
            names.emplace(lowered(e->info.family), e->info.family);
    }
    for (const auto& e : system())
        names.emplace(lowered(e->info.family), e->info.family);
    std::vector<FaceList> r;
    for (const auto& [key, name] : names) {
        FaceList f = family(name);
        if (!f.empty())
            r.push_back(std::move(f));
    }
    return r;
}

int Catalog::add(const std::string& path) {
    if (path.empty())
        return 0;
    // Adding a path again only counts another use; the file is not read a second time.
    for (Added& a : added_) {
        if (a.path == path) {
            ++a.uses;
            return int(a.faces.size());
        }
    }
    Bytes bytes = readFontFile(path);
    if (!bytes)
        return 0;

    Added added{path, 1, {}};
    std::string stem = fileStem(path);
    long count = std::min(Face::countFaces(bytes), kMaxFacesPerFile);
    for (long i = 0; i < count; ++i) {
        // Faces that fail to open are skipped, so entry indices may have gaps.
        if (std::shared_ptr<Face> face = Face::open(bytes, i)) {
            auto e = makeEntry(std::move(face), path, i);
            e->stem = stem;
            // Programs embedded in documents often have no names at all.
            if (e->info.family.empty())
                e->info.family = stem;
            added.faces.push_back(std::move(e));
        }
    }
    // A file with no face that opens is not recorded: it returns 0, and remove() on it returns
    // false.
    if (added.faces.empty())
        return 0;
    added_.push_back(std::move(added));
    return int(added_.back().faces.size());
}

bool Catalog::remove(const std::string& path) {
    for (auto it = added_.begin(); it != added_.end(); ++it) {
        if (it->path == path) {
            // The entry goes only when its last use is removed; true is returned either way.
            if (--it->uses <= 0)
                added_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace win::font
