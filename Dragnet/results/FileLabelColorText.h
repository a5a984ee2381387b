#pragma once

#include "Dragnet/results/AttributedString.h"

#include <QColor>
#include <vector>

namespace trawler {

// The colours of a file's tags as a centred row of dots, one in each colour (the cards).
struct FileLabelColorText {
    static AttributedString attrStringForColors(const std::vector<QColor>& colors);
};

} // namespace trawler
