// Prints the text samples as this process draws them; the text tests run it
// under a fontconfig that sees only the platform's font package.

#include <cstdio>
#include <cstdlib>

#include "Forms.h"
#include "TextSamples.h"

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitializeFormsUnit();
    std::string report = DrawTextSamples();
    std::fwrite(report.data(), 1, report.size(), stdout);
    FinalizeFormsUnit();
    return 0;
}
