#pragma once

// A library opened at its first use rather than linked, so that it and what it
// brings are not mapped and relocated at every start. A file of forwarders
// defines `void *library()` (its handle, from open) and one TANDREL_FORWARD
// line per function it calls: each forwards to the library's own, found once,
// and is hidden so that neither the library nor the loaded plugins ever bind
// to it. Where the library or the function is missing, a forwarder gives
// `failed`.
#include <dlfcn.h>

#define TANDREL_HIDDEN __attribute__((visibility("hidden")))

namespace LibraryOnFirstUse {

// The library's handle (RTLD_NOW, RTLD_LOCAL), or nullptr, logged, when it
// cannot be opened. Keep it in a function-local static: one dlopen per library.
void *open(const char *soname);

template <typename Function> Function *resolved(void *handle, const char *name)
{
    // shell: the names are the literals of the TANDREL_FORWARD lines, never a shell's entry
    return handle ? reinterpret_cast<Function *>(::dlsym(handle, name)) : nullptr;
}

} // namespace LibraryOnFirstUse

#define TANDREL_FORWARD(result, name, failed, parameters, arguments)                                         \
    extern "C" TANDREL_HIDDEN result name parameters                                                         \
    {                                                                                                        \
        static auto *const function = LibraryOnFirstUse::resolved<result parameters>(library(), #name);      \
        return function ? function arguments : failed;                                                       \
    }
