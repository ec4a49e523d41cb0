#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

// A small KEY=VALUE file reader. Assignments go into a map owned by the caller,
// never into the process environment; references ($NAME, ${NAME}) resolve against
// the variables read so far.
namespace dotenv
{

using Variables = std::map<std::string, std::string>;

// Bit of `flags`: keep a value already in the map instead of replacing it.
constexpr int Preserve = 1;

// Reads `file` into `vars`. A missing file is silently ignored; ill-formed lines and
// undefined references are reported on standard output and skipped.
void do_init(int flags, const std::string& file, Variables& vars);

// The value of `name`, or `defaultValue` when it is not set.
std::string getenv(const Variables& vars, const std::string& name,
                   const std::string& defaultValue);

// The text with its references replaced, and whether every reference resolved.
// `line` is the line number used in messages.
std::pair<std::string, bool> resolve_vars(std::size_t line, const std::string& text,
                                          const Variables& vars);

std::string trim_copy(const std::string& text);
void rtrim(std::string& text);

} // namespace dotenv
