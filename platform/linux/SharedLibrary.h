#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>

namespace lm {

// Owns one library loaded at run time and looks its functions up by name. Libraries the
// program only needs now and then (the NVIDIA driver's, the toolkit's for a dialog) are
// loaded this way, so a start that never needs them does not pay for loading them.
class SharedLibrary {
  public:
    // Absent when the library cannot be loaded; `why` then says what the loader said.
    // `keepLoaded` leaves the code mapped after the handle goes, for libraries that
    // register types or callbacks with others and so can never be unloaded safely.
    static std::unique_ptr<SharedLibrary> open(const char* soname, std::string& why,
                                               bool keepLoaded = false) {
        const int flags = RTLD_NOW | RTLD_LOCAL | (keepLoaded ? RTLD_NODELETE : 0);
        void* handle = ::dlopen(soname, flags);
        if (!handle) {
            const char* error = ::dlerror();
            why = error ? error : soname;
            return nullptr;
        }
        return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
    }

    ~SharedLibrary() { ::dlclose(handle_); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function `name` as a pointer of type Fn; null when the library lacks it.
    template <typename Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(::dlsym(handle_, name));
    }

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace lm
