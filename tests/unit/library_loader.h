// A shared library loaded as rustc loads a procedural-macro library, and a symbol found in it by name:
// dlopen and dlsym on ELF systems, LoadLibrary and GetProcAddress on Windows.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tavrin::testing {

class LoadedLibrary {
 public:
  // Kept loaded after it is closed on ELF systems (RTLD_NODELETE), as rustc keeps every procedural-macro
  // library for the life of the process: the C++ runtime linked into the object keeps its allocations
  // reachable from the object's own data. A Windows DLL is never freed here, for the same reason.
  explicit LoadedLibrary(const std::string& path) {
#ifdef _WIN32
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) error_ = dlerror();
#endif
  }
  ~LoadedLibrary() {
#ifndef _WIN32
    if (handle_) dlclose(handle_);
#endif
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // Why the load or the last look-up failed.
  const std::string& error() const { return error_; }

  const void* symbol(const char* name) {
#ifdef _WIN32
    const void* found = reinterpret_cast<const void*>(GetProcAddress(handle_, name));
    if (!found) error_ = std::string("GetProcAddress(") + name + ") failed with error " + std::to_string(GetLastError());
#else
    const void* found = dlsym(handle_, name);
    if (!found) error_ = dlerror();
#endif
    return found;
  }

 private:
#ifdef _WIN32
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace tavrin::testing
