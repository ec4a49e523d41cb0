#pragma once

#include <stdlib.h>

#include <string>

#include "TestScratchDirectory.h"

// A fuzz target's private folder for its whole run: under $TMPDIR (or /tmp), removed at exit.
inline const TestScratchDirectory& fuzzScratchDirectory()
{
    static const TestScratchDirectory directory([] {
        const char* base = ::getenv("TMPDIR");
        return std::string(base != nullptr && *base != '\0' ? base : "/tmp");
    }());
    return directory;
}
