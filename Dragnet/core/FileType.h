#pragma once

#include "Platform/foundation/TypeRegistry.h"

#include <QString>

namespace trawler {

// The coarse kind by which the card view chooses how to present a file.
enum class FileType { image, text, av, web, pdf, unknown };

// The coarse kind of the file at the path; `unknown` when its type cannot be read.
FileType typeForUrl(const QString& fileURL);
FileType typeForUrl(const QString& fileURL, const platform::TypeRegistry& registry);

} // namespace trawler
