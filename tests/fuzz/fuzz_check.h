#pragma once
// What the fuzz targets share: a check that stops the fuzzer at the input that breaks it.

// Traps, so that libFuzzer saves the input; unlike assert it stays in every build type.
#define CHECK(condition)      \
    do {                      \
        if (!(condition)) {   \
            __builtin_trap(); \
        }                     \
    } while (0)
