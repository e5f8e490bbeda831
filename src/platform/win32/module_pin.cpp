// Keeps sga.dll mapped for the rest of the process: the library's threads keep running
// after an operation returns, and an application that unloads the library
// meanwhile must not pull their code out from under them.

#include <windows.h>

#include "platform/platform.h"

namespace sga::platform {

bool PinModuleInMemory() {
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&PinModuleInMemory), &self) != 0;
}

}  // namespace sga::platform
