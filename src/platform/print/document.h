// The open document of a printer device: the PDF being written and the painter on it. Shared by
// the device (printer.cpp) and the drawing functions (presspace.cpp); not part of the contract.
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/print/print.h"

namespace plat::print {

struct Printer::Doc {
    std::filesystem::path file;  // the PDF: a temporary file for a queue, the job file otherwise
    bool temporary = false;
    std::string title;
    std::unique_ptr<QPdfWriter>
        writer;  // made at the first ink, so an empty document writes nothing
    QPainter painter;
    bool breakPending = false;  // newPage was asked for since the last ink
    bool anyInk = false;
};

namespace detail {

// Device units per inch: 254 makes one unit 0.1 mm.
inline constexpr int kUnitsPerInch = 254;

QFont qtFont(const Font& font);
QPageSize pageSizeOf(Size size);
[[noreturn]] void fail(const std::string& description, const std::string& operation,
                       const std::string& printer = {});

}  // namespace detail
}  // namespace plat::print
