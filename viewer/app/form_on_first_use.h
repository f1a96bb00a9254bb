// A secondary form of the main one, made when first used rather than at
// start-up, so that the main window's first page waits for none of the forms
// it does not show. The maker makes it a child of the main form, which owns
// it; the holder only points at it.
#pragma once

#include <functional>
#include <utility>

namespace brevant {

template <class T>
class FormOnFirstUse {
public:
    void setMaker(std::function<T*()> make) { make_ = std::move(make); }

    // The form, made now if it was not yet.
    T* get() {
        if (!form_)
            form_ = make_();
        return form_;
    }
    T* operator->() { return get(); }
    T& operator*() { return *get(); }
    operator T*() { return get(); }

    // Whether it has been made.
    bool made() const { return form_ != nullptr; }

private:
    std::function<T*()> make_;
    T* form_ = nullptr;
};

}  // namespace brevant
