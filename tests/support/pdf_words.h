// Reads a printed PDF back as words with their boxes (poppler's pdftotext -bbox), in the print's
// own units: 0.1 mm from the bottom-left corner of the page.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/command_lines.h"
#include "support/scratch_dir.h"

namespace testsupport {

struct PdfWord {
    std::string text;   // UTF-8
    double left = 0;    // xMin
    double right = 0;   // xMax: where the last glyph's advance ends
    double bottom = 0;  // lowest point of the box (below the base line by the font's descent)
    double top = 0;
};

struct PdfPage {
    double width = 0;
    double height = 0;
    std::vector<PdfWord> words;
    // The words of one text, in page order, whose text is exactly `text`.
    std::vector<PdfWord> find(const std::string& text) const {
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.text == text) out.push_back(w);
        return out;
    }
};

inline bool havePdftotext() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

inline std::string unescapeXml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
            s.replace(p, std::string(from).size(), to);
    }
    return s;
}

// The pages of a PDF file. REQUIRES: havePdftotext().
inline std::vector<PdfPage> pdfPages(const std::filesystem::path& pdf) {
    constexpr double kUnitsPerPoint = 254.0 / 72.0;
    ScratchDir tmp;
    const auto out = tmp / "words.html";
    commandLines("pdftotext -bbox '" + pdf.string() + "' '" + out.string() + "'");
    const std::string html = readFile(out);
    std::vector<PdfPage> pages;
    const std::string page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    const std::string word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    const std::regex any(page + "|" + word);
    for (std::sregex_iterator it(html.begin(), html.end(), any), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            pages.push_back(
                {std::stod(m[1]) * kUnitsPerPoint, std::stod(m[2]) * kUnitsPerPoint, {}});
        } else if (!pages.empty()) {
            const double h = pages.back().height;
            pages.back().words.push_back({unescapeXml(m[7]), std::stod(m[3]) * kUnitsPerPoint,
                                          std::stod(m[5]) * kUnitsPerPoint,
                                          h - std::stod(m[6]) * kUnitsPerPoint,
                                          h - std::stod(m[4]) * kUnitsPerPoint});
        }
    }
    return pages;
}

}  // namespace testsupport

namespace testsupport {

// A page rendered in grey at 254 dpi, so that one pixel is one unit of the print (0.1 mm);
// REQUIRES: pdftoppm (poppler-utils).
struct PdfRaster {
    int width = 0;
    int height = 0;
    std::string pixels;              // one byte a pixel, 0 black, row by row from the top
    bool dark(int x, int y) const {  // y from the bottom, as the print counts
        const int row = height - 1 - y;
        if (x < 0 || x >= width || row < 0 || row >= height) return false;
        // A line of 0.1 mm is a light grey at this resolution: any ink counts.
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(row) * width + x]) < 240;
    }
    // The longest run of dark pixels on the lines y - 1 to y + 1 (a thin line may fall between two
    // pixel rows), as {first x, last x}; {-1, -1} for none.
    std::pair<int, int> lineAt(int y) const {
        std::pair<int, int> best{-1, -1};
        for (int dy = -1; dy <= 1; ++dy) {
            const auto run = darkRun(y + dy);
            if (run.second - run.first > best.second - best.first) best = run;
        }
        return best;
    }
    std::pair<int, int> darkRun(int y) const {
        std::pair<int, int> best{-1, -1}, cur{-1, -1};
        for (int x = 0; x < width; ++x) {
            if (!dark(x, y)) {
                cur = {-1, -1};
                continue;
            }
            cur = {cur.first < 0 ? x : cur.first, x};
            if (cur.second - cur.first > best.second - best.first) best = cur;
        }
        return best;
    }
};

inline PdfRaster pdfRaster(const std::filesystem::path& pdf, int page) {
    ScratchDir tmp;
    const std::string n = std::to_string(page);
    commandLines("pdftoppm -r 254 -gray -f " + n + " -l " + n + " -singlefile '" + pdf.string() +
                 "' '" + (tmp / "page").string() + "'");
    const std::string pgm = readFile(tmp / "page.pgm");
    PdfRaster r;
    std::size_t pos = 0;
    auto token = [&] {
        while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        const std::size_t start = pos;
        while (pos < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        return pgm.substr(start, pos - start);
    };
    if (token() != "P5") return r;
    r.width = std::stoi(token());
    r.height = std::stoi(token());
    token();  // maximum grey value
    r.pixels = pgm.substr(pos + 1);
    if (r.pixels.size() < static_cast<std::size_t>(r.width) * r.height) r = PdfRaster{};
    return r;
}

}  // namespace testsupport
