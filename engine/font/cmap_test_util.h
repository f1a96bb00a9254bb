// For the CMap tests: CMaps by name from memory, and a guard that makes
// such a library the process's for a test.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/font/cmap.h"

namespace vistrel {

class MemoryLibrary final : public CMapLibrary {
public:
    std::map<std::string, std::string, std::less<>> cmaps;
    int reads = 0;
    bool read(std::string_view name, std::vector<std::uint8_t>& data) override {
        ++reads;
        auto it = cmaps.find(name);
        if (it == cmaps.end())
            return false;
        data.assign(it->second.begin(), it->second.end());
        return true;
    }
};

class MemoryLibraryGuard {
public:
    MemoryLibraryGuard() { setCMapLibrary(&library); }
    ~MemoryLibraryGuard() { setCMapLibrary(nullptr); }
    MemoryLibraryGuard(const MemoryLibraryGuard&) = delete;
    MemoryLibraryGuard& operator=(const MemoryLibraryGuard&) = delete;

    MemoryLibrary library;
};

}  // namespace vistrel
