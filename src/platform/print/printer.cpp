/*
 * Connects printer devices, runs their document lifecycle and hands finished PDFs to CUPS. Printer
 * names come from Qt's printer list or, after usePdfPrinters, from a process-wide PdfPrinters
 * record that also numbers job files; create records which of the two a device uses. startDoc
 * picks the output file, PresSpace::page writes into it, and endDoc closes it and either keeps it
 * or passes it to submit, which calls libcups loaded at run time. Platform failures go through
 * raiseFatal or raiseError; a refused job goes to a message box.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <optional>

#include "platform/error/error.h"
#include "platform/gui/msgbox.h"
#include "platform/print/document.h"

namespace plat::print {

namespace detail {

void fail(const std::string& description, const std::string& operation,
          const std::string& printer) {
    ErrorInfo info;
    info.subsystem = "PRINT";
    info.genCode = gencode::kWrite;
    info.description = description;
    info.filename = printer;
    info.operation = operation;
    // No retry or ignore is offered; fail is declared not to return.
    raiseFatal(info);
}

}  // namespace detail

namespace {

struct PdfPrinters {
    std::vector<std::string> names;
    std::string defaultName;
    std::filesystem::path folder;
    // Counts jobs written since the process began; usePdfPrinters carries it over, so file numbers
    // are not reused when the printer set changes.
    int jobs = 0;
    std::filesystem::path last;
};

std::optional<PdfPrinters>& pdfPrinters() {
    static std::optional<PdfPrinters> p;
    return p;
}

std::string firstSorted(std::vector<std::string> names) {
    if (names.empty()) return {};
    return *std::min_element(names.begin(), names.end());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// libcups, loaded when the first job goes out. Qt's own CUPS printing drops the queue's answer;
// we need it to tell the user that a job was refused.
struct Cups {
    using PrintFile = int (*)(const char* printer, const char* file, const char* title,
                              int numOptions, void* options);
    using LastError = int (*)();
    using LastErrorString = const char* (*)();
    PrintFile printFile = nullptr;
    LastError lastError = nullptr;
    LastErrorString lastErrorString = nullptr;
};

// The IPP status of a queue that does not accept jobs (cupsreject, or full).
constexpr int kIppNotAcceptingJobs = 0x0506;

const Cups* cups() {
    static const Cups* loaded = []() -> const Cups* {
        // Looked up once per process: the lambda's result is kept, so later calls return the same
        // pointer or nullptr again; the handle is never closed, so the function pointers stay
        // valid.
        void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Cups c;
        c.printFile = reinterpret_cast<Cups::PrintFile>(dlsym(lib, "cupsPrintFile"));
        c.lastError = reinterpret_cast<Cups::LastError>(dlsym(lib, "cupsLastError"));
        c.lastErrorString =
            reinterpret_cast<Cups::LastErrorString>(dlsym(lib, "cupsLastErrorString"));
        return c.printFile && c.lastError && c.lastErrorString ? &c : nullptr;
    }();
    return loaded;
}

ErrorInfo printError(const std::string& description, const std::string& printer) {
    ErrorInfo info;
    info.subsystem = "PRINT";
    info.genCode = gencode::kWrite;
    info.description = description;
    info.filename = printer;
    info.operation = "endDoc";
    // Unlike detail::fail, these errors offer Retry and Ignore, which submit's loop acts on.
    info.canRetry = true;
    info.canIgnore = true;
    return info;
}

}  // namespace

std::vector<std::string> printerList() {
    if (pdfPrinters()) return pdfPrinters()->names;
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
}

std::string defaultPrinterName() {
    const std::vector<std::string> names = printerList();
    std::string name;
    if (pdfPrinters()) {
        name = pdfPrinters()->defaultName;
    } else {
        name = QPrinterInfo::defaultPrinterName().toStdString();
    }
    // A default that is not among the names, e.g. none set, falls back to the first name in sorted
    // order; with no printers the name is empty.
    return contains(names, name) ? name : firstSorted(names);
}

void usePdfPrinters(std::vector<std::string> names, std::string defaultName,
                    std::filesystem::path folder) {
    const int jobs = pdfPrinters() ? pdfPrinters()->jobs : 0;
    pdfPrinters() =
        PdfPrinters{std::move(names), std::move(defaultName), std::move(folder), jobs, {}};
}

void useSystemPrinters() { pdfPrinters().reset(); }

std::filesystem::path lastPdfJob() {
    return pdfPrinters() ? pdfPrinters()->last : std::filesystem::path();
}

Printer::Printer() = default;

Printer::~Printer() { destroy(); }

bool Printer::create(const std::string& devName) {
    // Any earlier connection and open document are given up first, so a failed create leaves the
    // device disconnected.
    destroy();
    for (;;) {
        // Name and list are read again on every pass, so Retry finds a printer installed or a
        // default set in the meantime.
        const std::string name = devName.empty() ? defaultPrinterName() : devName;
        if (!name.empty() && contains(printerList(), name)) {
            devName_ = name;
            // Records whether the device was made from the PDF printers; startDoc, paperSize and
            // endDoc go by this flag, not by the current mode.
            pdfPrinter_ = pdfPrinters().has_value();
            created_ = true;
            return true;
        }
        ErrorInfo info;
        info.subsystem = "PRINT";
        info.genCode = gencode::kOpen;
        info.description =
            name.empty() ? "Es ist kein Drucker installiert" : "Der Drucker ist nicht installiert";
        info.filename = name;
        info.operation = "create";
        info.canRetry = true;
        info.canIgnore = true;
        if (raiseError(info) == ErrorAction::Ignore) return false;
    }
}

void Printer::destroy() {
    if (doc_) {
        // The painter is ended before the writer it paints on is destroyed; only a temporary file
        // is deleted, a PDF printer's job file is left.
        if (doc_->painter.isActive()) doc_->painter.end();
        doc_->writer.reset();
        if (doc_->temporary) std::filesystem::remove(doc_->file);
        doc_.reset();
    }
    created_ = false;
    devName_.clear();
}

Size Printer::paperSize() const {
    if (created_ && !pdfPrinter_) {
        const QPageSize size =
            QPrinterInfo::printerInfo(QString::fromStdString(devName_)).defaultPageSize();
        if (size.isValid()) {
            const QSizeF mm = size.size(QPageSize::Millimeter);
            // Millimetres to tenths, rounded to nearest: 297.0 mm gives 2970.
            return {static_cast<int>(mm.width() * 10 + 0.5),
                    static_cast<int>(mm.height() * 10 + 0.5)};
        }
    }
    return {2100, 2970};
}

void Printer::startDoc(const std::string& title) {
    if (!created_) detail::fail("Der Drucker ist nicht bereit", "startDoc");
    if (!ps_) detail::fail("Der Drucker hat keinen Darstellungsraum", "startDoc", devName_);
    if (doc_) detail::fail("Es ist schon ein Druckdokument begonnen", "startDoc", devName_);
    auto doc = std::make_unique<Doc>();
    doc->title = title;
    if (pdfPrinter_) {
        PdfPrinters& p = *pdfPrinters();
        // E.g. device "Laser" after two written jobs gets folder/Laser-3.pdf; the counter only
        // rises in endDoc, so a document without ink leaves its number to the next one.
        doc->file = p.folder / (devName_ + "-" + std::to_string(p.jobs + 1) + ".pdf");
    } else {
        QTemporaryFile tmp(QDir::tempPath() + "/vok2zem-print-XXXXXX.pdf");
        // The file must outlive tmp: only its unique name is wanted, and the PDF writer opens it
        // by that name at the first ink.
        tmp.setAutoRemove(false);
        if (!tmp.open())
            detail::fail("Die Druckdatei kann nicht angelegt werden", "startDoc", devName_);
        doc->file = tmp.fileName().toStdString();
        doc->temporary = true;
    }
    doc_ = std::move(doc);
}

void Printer::newPage() {
    if (!doc_) detail::fail("Es ist kein Druckdokument begonnen", "newPage", devName_);
    // Before the first ink a newPage does nothing, and several in a row set one pending break,
    // which page() puts out only at the next ink; a trailing newPage thus adds no sheet.
    if (doc_->anyInk) doc_->breakPending = true;
}

void Printer::endDoc(Window* owner) {
    if (!doc_) detail::fail("Es ist kein Druckdokument begonnen", "endDoc", devName_);
    // The document leaves the device first, so even when closing the PDF fails the device is no
    // longer in a document and startDoc may begin anew.
    std::unique_ptr<Doc> doc = std::move(doc_);
    const bool ink = doc->anyInk;
    if (doc->painter.isActive() && !doc->painter.end()) {
        if (doc->temporary) std::filesystem::remove(doc->file);
        detail::fail("Die Druckdatei kann nicht geschrieben werden", "endDoc", doc->file.string());
    }
    doc->writer.reset();
    if (!ink) {
        // Nothing was drawn: no sheet, no job.
        if (doc->temporary) std::filesystem::remove(doc->file);
        return;
    }
    if (pdfPrinter_) {
        PdfPrinters& p = *pdfPrinters();
        // The PDF printer's job is the file itself: it stays in the folder and becomes lastPdfJob.
        ++p.jobs;
        p.last = doc->file;
        return;
    }
    // The temporary PDF is removed when endDoc leaves, whether submit returns or unwinds; errors
    // from removing it are swallowed.
    struct Remove {
        std::filesystem::path file;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
    } remove{doc->file};
    (void)remove;
    submit(doc->file, doc->title, owner);
}

void Printer::submit(const std::filesystem::path& pdf, const std::string& title, Window* owner) {
    for (;;) {
        const Cups* c = cups();
        if (!c) {
            if (raiseError(printError("Das Drucksystem CUPS ist nicht verfügbar", devName_)) ==
                ErrorAction::Ignore)
                return;
            continue;
        }
        // A result above zero is the job's id; anything else means the queue did not take the job.
        if (c->printFile(devName_.c_str(), pdf.c_str(), title.c_str(), 0, nullptr) > 0) {
            // A stopped queue still takes the job but prints nothing until it is resumed.
            const auto info = QPrinterInfo::printerInfo(QString::fromStdString(devName_));
            if (info.state() == QPrinter::Error)
                messageBox(owner,
                           "Der Drucker " + devName_ +
                               " ist angehalten: der Druckauftrag wartet in seiner Warteschlange, "
                               "bis der Drucker wieder freigegeben wird.",
                           "Drucken", {"OK"}, 1, 1);
            return;
        }
        // Refused: the user's answer, not a runtime error. The scheduler's own words (English as
        // a rule) only as the last line.
        std::string text =
            c->lastError() == kIppNotAcceptingJobs
                ? "Der Drucker " + devName_ + " nimmt keine Aufträge an."
                : "Der Drucker " + devName_ + " hat den Druckauftrag nicht angenommen.";
        text += "\n\nWiederholen schickt den Auftrag noch einmal, Abbrechen verwirft ihn.";
        const char* why = c->lastErrorString();
        if (why && *why) text += "\n\nMeldung des Drucksystems: " + std::string(why);
        // Only button 1, Wiederholen, loops to send the same file again; any other answer gives
        // the job up.
        if (messageBox(owner, text, "Drucken", {"Wiederholen", "Abbrechen"}, 1, 2,
                       MB_ICONEXCLAMATION) != 1)
            return;
    }
}

}  // namespace plat::print
