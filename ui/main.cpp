// Oriselle: the I-V characteristic of a solar cell from the single-diode
// model, in one window.
#include "ui/application.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    return RunProgram();
}
