#pragma once

#include "Platform/foundation/Error.h"

namespace toolbelt {

// The domain of errors that carry an errno value.
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";

// The current errno as an error: its value as the code and the system's text for it.
platform::Error POSIXerrno();
// The same for a given errno value.
platform::Error POSIXerror(int code);

} // namespace toolbelt
