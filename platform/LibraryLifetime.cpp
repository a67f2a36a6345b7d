#include "platform/LibraryLifetime.h"

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace platform
{
namespace
{
// Any address inside this library names it.
const char anchor = 0;
} // namespace

void keepThisLibraryLoaded()
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                        reinterpret_cast<LPCWSTR> (&anchor), &module);
#else
    Dl_info info {};
    if (dladdr (&anchor, &info) == 0 || info.dli_fname == nullptr)
        return;
    // One more reference that is never given back, on a library marked never to be unloaded.
    (void) dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
} // namespace platform
