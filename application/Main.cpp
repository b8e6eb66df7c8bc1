// The program: the units' start-up, the three windows, the message loop,
// then the units' shutdown in reverse order.

#include "Forms.h"
#include "ProgramStartUp.h"

int main() {
    InitializeUnits();
    CreateProgramWindows();
    Application->Run();
    FinalizeUnits();
    return 0;
}
