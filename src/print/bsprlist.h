// The printer choice " Auswertung drucken: ": BSPRLIST, PRINTERPS and CONFIGUREPRINTER.
#pragma once

#include <memory>
#include <string>

#include "platform/print/print.h"

namespace plat {
class ListBox;
class Static;
class Window;
}  // namespace plat

namespace vok {

// A presentation space in 0.1 mm on its own printer device, the paper the device reports.
class PrinterPS {
  public:
    PrinterPS() = default;
    PrinterPS(const PrinterPS&) = delete;
    PrinterPS& operator=(const PrinterPS&) = delete;

    plat::print::Printer& device() { return device_; }
    plat::print::PresSpace& ps() { return *ps_; }

  private:
    friend std::unique_ptr<PrinterPS> PRINTERPS(const std::string& cDevName);
    plat::print::Printer device_;
    std::unique_ptr<plat::print::PresSpace> ps_;
};

// A presentation space on a new device for the printer cDevName; nullptr when the device could
// not be made and the error box's Ignore let that pass.
std::unique_ptr<PrinterPS> PRINTERPS(const std::string& cDevName);

// The list's item-marked callback: re-creates oPrinter for the first marked entry and names it
// in the status line; nothing marked changes nothing.
plat::print::Printer& CONFIGUREPRINTER(plat::ListBox& oPrList, plat::print::Printer& oPrinter,
                                       plat::Static& ost);

// The modal printer choice. No printer installed: a message box and nullptr. Opens the
// evaluation table of the data folder in area 15 when that area is empty (a table open there is
// used as it is). Enter, the print button and the close box confirm: the result is a
// presentation space on the printer marked last (the default when none was marked); Esc and the
// cancel button give nullptr. owner: the window that asks for the print (nullptr: the application
// window); the choice and its boxes stay above it.
// REQUIRES: GUI thread; the settings are declared.
std::unique_ptr<PrinterPS> BSPRLIST(plat::Window* owner);

}  // namespace vok
