#pragma once

namespace platform
{
// Keeps the library this code is in loaded until the process ends, whatever the host unloads:
// for code that must go on running after the host may have let the library go.
void keepThisLibraryLoaded();
}
