// print: the printer list, the printer device and its presentation space.
//
// Stands in for the GUI class library's printer device, its presentation space in metric units
// and the graphics functions on it. The installed printers are the CUPS queues Qt lists
// (QPrinterInfo); a document is drawn into a PDF file and handed to the queue at endDoc, the way
// Qt itself prints through CUPS, but with the queue's answer checked:
//
//     plat::print::Printer dev;
//     dev.create("Laser");                         // "" is the default printer
//     plat::print::PresSpace ps(dev, dev.paperSize());
//     plat::print::GRASETFONT(ps, plat::print::Font::fromCompoundName("8.Arial"));
//     dev.startDoc("Auswertung");
//     plat::print::GRASTRINGAT(ps, {100, 2800}, "Kunde");   // ANSI bytes
//     dev.newPage();
//     ...
//     dev.endDoc(statusWindow);                    // the job goes to the queue here
//
// Contract:
//  - Units: 0.1 mm. Positions {x, y} count from the bottom-left corner of the paper, y upwards;
//    the page has no margins of its own (what the printer cannot reach is the caller's affair).
//  - Texts drawn or measured are bytes in the ANSI code page (CP1252), as the original's
//    presentation space takes them; OEM texts are converted by the caller (codepage.h).
//    GRASTRINGAT puts the text's base line on y.
//  - Pages: startDoc begins page 1; newPage ends the page drawn on and begins the next one. A
//    page is only put out once something is drawn on it, so a newPage right before endDoc (or a
//    document with nothing drawn at all) prints no empty sheet; a document with nothing drawn
//    sends no job.
//  - Failures of the printer platform (an unknown printer, drawing outside a document, a PDF that
//    cannot be written, no CUPS) go through plat::raiseError, subsystem "PRINT", German
//    description. A job the queue refuses is the user's affair, not a runtime error: endDoc asks
//    in a German box ("Der Drucker ... nimmt keine Aufträge an") with Wiederholen, which sends
//    the same job again, and Abbrechen, which gives it up; the scheduler's text is its last line.
//    A job taken by a stopped queue is reported in a message box: it waits there.
//  - GUI thread only. Devices and presentation spaces are not copyable.
//  - REQUIRES: the Qt application exists (plat::initGui) before any call here.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/window.h"

class QPainter;

namespace plat::print {

// The names of the installed printers, in the system's order; empty when there is none.
std::vector<std::string> printerList();
// The system's default printer; with printers but no default set, the first name in sorted
// order; empty when there is no printer.
std::string defaultPrinterName();

// For tests and demonstrations: the printers become these PDF printers (names in this order,
// defaultName the default). Every job of a PDF printer is written to
// folder/NAME-<n>.pdf (n counting jobs of the process from 1) instead of a queue. An empty
// list stands for a machine without printers. useSystemPrinters() switches back.
void usePdfPrinters(std::vector<std::string> names, std::string defaultName,
                    std::filesystem::path folder);
void useSystemPrinters();
// The PDF file of the last job a PDF printer wrote (empty before the first).
std::filesystem::path lastPdfJob();

class PresSpace;

// The printer device. Made empty; create() connects it to a printer.
class Printer {
  public:
    Printer();
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The names of the installed printers (printerList()).
    std::vector<std::string> list() const { return printerList(); }

    // Connects the device to the printer devName ("" the default). A name that is not installed
    // (or no printer at all) goes through raiseError; false when that was ignored.
    bool create(const std::string& devName = {});
    // Disconnects; a document still open is given up (no job).
    void destroy();
    bool created() const { return created_; }
    const std::string& devName() const { return devName_; }
    // The printer's default paper, {width, height} in 0.1 mm (A4 {2100, 2970} when the printer
    // names none).
    Size paperSize() const;

    // REQUIRES: created() and a presentation space made on this device.
    void startDoc(const std::string& title = "VOK2ZEM");
    void newPage();
    // Finishes the PDF and hands it to the printer's queue (or the PDF printer's folder). The
    // boxes about the queue's answer belong to owner (nullptr: the application window).
    void endDoc(Window* owner);
    bool inDocument() const { return doc_ != nullptr; }

  private:
    friend class PresSpace;
    struct Doc;
    void submit(const std::filesystem::path& pdf, const std::string& title, Window* owner);

    bool created_ = false;
    bool pdfPrinter_ = false;
    std::string devName_;
    PresSpace* ps_ = nullptr;
    std::unique_ptr<Doc> doc_;
};

// A font for a presentation space: family (the Windows names "Arial", "Helv", "Times New Roman",
// "Courier New" map to the Liberation fonts; any other name goes to the font system as it is),
// nominal size in points, bold, italic.
struct Font {
    std::string familyName = "Arial";
    double nominalPointSize = 10;
    bool bold = false;
    bool italic = false;

    // "8.Arial", "10.Arial Fett": size, a point, family; "Fett"/"Bold" and "Kursiv"/"Italic"
    // among the family's words set the style.
    static Font fromCompoundName(std::string_view name);
};

// A presentation space on a printer device, page size in 0.1 mm (the original's page unit 12).
class PresSpace {
  public:
    PresSpace(Printer& device, Size pageSize);
    ~PresSpace();
    PresSpace(const PresSpace&) = delete;
    PresSpace& operator=(const PresSpace&) = delete;

    Printer& device() const { return *device_; }
    Size pageSize() const { return size_; }
    const Font& font() const { return font_; }

  private:
    friend class Printer;
    friend void GRASETFONT(PresSpace&, const Font&);
    friend void GRASTRINGAT(PresSpace&, Pos, std::string_view);
    friend void GRALINE(PresSpace&, Pos, Pos);
    friend void GRABOX(PresSpace&, Pos, Pos, int);
    friend std::array<Pos, 5> GRAQUERYTEXTBOX(PresSpace&, std::string_view);
    friend class Bitmap;
    // The painter of the page to draw on now (begins the PDF at the first ink, puts out a page
    // break asked for since the last one); raises an error outside a document.
    QPainter& page(const char* op);

    Printer* device_;
    Size size_;
    Font font_;
};

// Sets the font for the texts drawn and measured after it (the default is 10 point Arial).
void GRASETFONT(PresSpace& ps, const Font& font);
// Draws an ANSI text with its base line starting at pos.
void GRASTRINGAT(PresSpace& ps, Pos pos, std::string_view ansiText);
// A straight line, 0.1 mm wide.
void GRALINE(PresSpace& ps, Pos from, Pos to);

inline constexpr int GRA_OUTLINE = 1;
inline constexpr int GRA_FILL = 2;
inline constexpr int GRA_OUTLINEFILL = 3;
// A rectangle between two opposite corners: its outline, filled black, or both.
void GRABOX(PresSpace& ps, Pos from, Pos to, int fill = GRA_OUTLINE);

// The box around an ANSI text drawn at {0, 0} in the current font: upper left, lower left,
// upper right, lower right (the ascent above the base line, the descent below it), and the
// point where a following text would start. The x of the third point is the text's width.
// Needs no open document.
std::array<Pos, 5> GRAQUERYTEXTBOX(PresSpace& ps, std::string_view ansiText);

// A picture loaded from a file (any format Qt reads: BMP, PNG, JPEG, ...).
class Bitmap {
  public:
    // False when the file cannot be read as a picture; the bitmap is then empty.
    bool loadFile(const std::filesystem::path& file);
    bool empty() const;
    // Width and height in pixels.
    Size size() const;
    // Draws the picture stretched into the rectangle between the corners from and to; an empty
    // bitmap draws nothing.
    void draw(PresSpace& ps, Pos from, Pos to) const;

  private:
    struct Image;
    std::shared_ptr<const Image> image_;
};

}  // namespace plat::print
