#pragma once

#include "Dragnet/language/SentenceComponent.h"

#include <QString>

namespace trawler {

// The query field of a window as the command-template pop-up of the same window sees it: read and
// replace the text, and select a part of it. Called on the GUI thread only.
class QueryTextFieldsInterface {
public:
    virtual ~QueryTextFieldsInterface() = default;

    virtual QString stringValue() const = 0;
    // Puts the text into the field and parses, suggests and colours it again at once; unlike
    // typing, it schedules no search.
    virtual void setStringValue(const QString& text) = 0;
    // Gives the field the keyboard focus and selects the range (UTF-16 units of its text).
    virtual void setSelection(TextRange range) = 0;
};

} // namespace trawler
