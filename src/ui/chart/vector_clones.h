// SPDX-License-Identifier: Apache-2.0
#pragma once

// Marks a loop-heavy function to be compiled once per vector width the processor may have, the
// widest available chosen when the program loads. The results are the same in each: only
// operations that round lane by lane as their scalar forms do belong in such a function. Left out
// under the address sanitizer, which does not follow the loader's choice.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VELTROA_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELTROA_VECTOR_CLONES
#endif
