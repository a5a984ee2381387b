#include "Toolbelt/ErrorExtensions.h"

#include <cerrno>
#include <string.h>

namespace toolbelt {

platform::Error POSIXerrno() { return POSIXerror(errno); }

platform::Error POSIXerror(int code)
{
    char buffer[256];
    // The GNU strerror_r answers a pointer that may or may not be the buffer; it is thread-safe.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return platform::Error { NSPOSIXErrorDomain, code, text ? text : "" };
}

} // namespace toolbelt
