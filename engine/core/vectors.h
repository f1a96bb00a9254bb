// The one choice of the engine's vector kernels. A kernel that pays in
// vectors comes as a pair, a plain loop and its SSE2 form, in a file of its
// own; the engine calls the form chosen here, at compile time, and the tests
// run both on the same inputs.
#pragma once

#if defined(__SSE2__)
#define VISTREL_SSE2 1
#else
#define VISTREL_SSE2 0
#endif
