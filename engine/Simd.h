#pragma once

// The four-lane loops use SSE2, which every x86-64 build has (MSVC names it only by _M_X64); other
// builds take the plain loops beside them, which give the same samples.
#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZOLT_SSE2 1
#else
 #define ZOLT_SSE2 0
#endif
