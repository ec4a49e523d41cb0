#pragma once

#include <iosfwd>
#include <string>

namespace quilox
{
// Reads one whitespace-delimited word from the stream with terminal echo off on standard input
// (when it is a terminal). Echo comes back on when reading ends, fails, or a stop signal arrives
// meanwhile (the signal then takes its default course). Returns whether a word was read.
bool readSecretWord(std::istream& in, std::string& word);
} // namespace quilox
