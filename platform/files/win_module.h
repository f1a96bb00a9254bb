// Libraries loaded by name while the program runs (LoadLibrary and
// GetProcAddress), for libraries a program needs only for some of its work.
// A library loaded so stays loaded for the life of the process, as a linked
// one does: there is no FreeLibrary.
#pragma once

#include <dlfcn.h>

namespace win {

struct ModuleTag;
using HMODULE = ModuleTag*;
using FARPROC = void (*)();

// The library by the name the system loads it by; null when it cannot be
// loaded.
inline HMODULE LoadLibraryA(const char* name) {
    return static_cast<HMODULE>(::dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

// The library's function of that name; null when it has none.
inline FARPROC GetProcAddress(HMODULE module, const char* name) {
    return module ? reinterpret_cast<FARPROC>(::dlsym(module, name)) : nullptr;
}

// Sets function to the library's function of that name, as its type; false
// when it has none.
template <class F>
bool GetProcAddressAs(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(GetProcAddress(module, name));
    return function != nullptr;
}

}  // namespace win
