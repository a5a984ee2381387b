#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace toolbelt {

#if defined(__cpp_lib_source_location)
// The standard call-site record, where the compiler and library offer it.
using SourceLocation = std::source_location;
#else
// The call-site record for a compiler that lacks what the standard library's needs (clang 14
// with GCC's library): the same members, filled by builtins both compilers have. As the default
// argument of a function, `current()` records the caller's site.
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
        const char* function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
};
#endif

} // namespace toolbelt
