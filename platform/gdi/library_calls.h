// Functions of a shared library the stand-in loads when it first needs it,
// looked up by name. Internal to the stand-in.
#pragma once

#include <dlfcn.h>

namespace win {

// The library by its loaded name, kept for the life of the process as a
// linked library is; null when it cannot be loaded.
inline void* loadLibraryForCalls(const char* name) {
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

// Sets function to the library's function of that name; false when it has
// none.
template <class F>
bool bindCall(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace win
