#include "System/DotEnv.h"

#include <cctype>
#include <fstream>
#include <iostream>

namespace dotenv
{

namespace
{

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void reportIllFormed(std::size_t line, const std::string& text)
{
    std::cout << "dotenv: Ignoring ill-formed assignment on line " << line << ": '" << text << "'"
              << std::endl;
}

std::string unquote(const std::string& value)
{
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

void rtrim(std::string& text)
{
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
}

std::string trim_copy(const std::string& text)
{
    std::string::size_type start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    std::string copy = text.substr(start);
    rtrim(copy);
    return copy;
}

std::string getenv(const Variables& vars, const std::string& name,
                   const std::string& defaultValue)
{
    auto found = vars.find(name);
    return found == vars.end() ? defaultValue : found->second;
}

std::pair<std::string, bool> resolve_vars(std::size_t line, const std::string& text,
                                          const Variables& vars)
{
    std::string result;
    bool resolved = true;
    std::string::size_type position = 0;
    for (;;)
    {
        const std::string::size_type dollar = text.find('$', position);
        if (dollar == std::string::npos)
            break;
        result.append(text, position, dollar - position);

        std::string name;
        std::string::size_type end; // first character after the reference
        if (text.compare(dollar, 2, "${") == 0)
        {
            const std::string::size_type close = text.find('}', dollar + 2);
            if (close == std::string::npos)
                return {result, false};
            name = text.substr(dollar + 2, close - dollar - 2);
            end = close + 1;
        }
        else
        {
            const std::string::size_type space = text.find(' ', dollar + 1);
            end = space == std::string::npos ? text.size() : space;
            name = text.substr(dollar + 1, end - dollar - 1);
        }
        rtrim(name);

        auto found = vars.find(name);
        if (found != vars.end())
        {
            result += found->second;
        }
        else
        {
            std::cout << "dotenv: Variable " << text.substr(dollar, end - dollar)
                      << " is not defined on line " << line << std::endl;
            resolved = false;
        }
        position = end;
    }
    result.append(text, position, std::string::npos);
    return {result, resolved};
}

void do_init(int flags, const std::string& file, Variables& vars)
{
    std::ifstream in(file);
    if (!in)
        return;
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text))
    {
        ++line;
        const std::string::size_type equals = text.find('=');
        if (equals == std::string::npos)
        {
            reportIllFormed(line, text);
            continue;
        }
        const std::string name = trim_copy(text.substr(0, equals));
        const std::string value = unquote(trim_copy(text.substr(equals + 1)));
        std::pair<std::string, bool> resolved = resolve_vars(line, value, vars);
        if (!resolved.second || name.empty())
        {
            reportIllFormed(line, text);
            continue;
        }
        if ((flags & Preserve) != 0 && vars.count(name) != 0)
            continue;
        vars[name] = std::move(resolved.first);
    }
}

} // namespace dotenv
