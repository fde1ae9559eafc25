// vok2zem: works in the current folder (settings file, marker file, program folder, dosdevices).
#include "frame/appsys.h"
#include "platform/gui/events.h"
#include "resources/images.h"

int main(int argc, char** argv) {
    plat::initGui(argc, argv);
    vok::registerResources();
    vok::startProgram();
}
