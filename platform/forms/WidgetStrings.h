#pragma once
// String lists that read and write the lines of a Qt widget in place.

#include "Classes.h"

class TWidgetStrings : public TStrings {
public:
    std::string ClassName() const override { return "TStrings"; }
};
