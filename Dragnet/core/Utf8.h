#pragma once

#include <string>
#include <string_view>

namespace trawler {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// `bytes` as UTF-8 text: well-formed input is copied as it is, and each maximal ill-formed
// subsequence becomes U+FFFD (the replacement rule of Unicode and of the platform's decoders).
std::string decodeUtf8Lossy(std::string_view bytes);

} // namespace trawler
