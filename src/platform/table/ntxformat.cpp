/*
 * Turns NTX header and page bytes into checked structures and back, and maps error codes to
 * reports. parseHeader and parsePage throw Damage through damaged() as soon as a field is out of
 * range, so later code can trust counts, slot offsets and child offsets. encodePage writes slots
 * in order with every offset set, the layout that parsePage takes in its fast path. compareBytes
 * extends the fixed-length compareKeys to keys of unequal length.
 */
#include "platform/table/ntxformat.h"

#include <algorithm>
#include <bitset>

namespace plat::table::ntx {

// The German text is picked by gen code and detail is appended in parentheses; canIgnore is always
// set, canRetry comes from the caller, and the caller's action is whatever raiseError returns.
ErrorAction reportError(const std::filesystem::path& path, int gen, int err,
                        const std::string& detail, const char* op, bool retry) {
    ErrorInfo info;
    info.subsystem = "DBFNTX";
    info.genCode = gen;
    info.osCode = err;
    switch (gen) {
        case gencode::kCorrupt:
            info.description = "Indexdatei beschädigt";
            break;
        case gencode::kOpen:
            info.description = "Indexdatei kann nicht geöffnet werden";
            break;
        case gencode::kCreate:
            info.description = "Indexdatei kann nicht erstellt werden";
            // Built whole beside its name before it takes it.
            info.unchanged =
                "Die Indexdatei wurde nicht angelegt; eine Datei, die schon so "
                "hieß, blieb unverändert.";
            break;
        case gencode::kArgument:
            info.description = "Ungültige Indexbeschreibung";
            break;
        case gencode::kWrite:
            info.description = "Fehler beim Schreiben der Indexdatei";
            break;
        default:
            info.description = "Fehler beim Lesen der Indexdatei";
            break;
    }
    if (!detail.empty()) info.description += " (" + detail + ")";
    info.filename = path.string();
    info.operation = op;
    info.canRetry = retry;
    info.canIgnore = true;
    return raiseError(info);
}

int maxItemsFor(int keySize) {
    // Each item costs its slot (keySize + 8) plus a 2-byte offset, and 2 bytes go to the count.
    // For keySize 8: 1022 / 18 = 56, minus 1 is 55, made even gives 54.
    int m = static_cast<int>((kPage - 2) / static_cast<std::uint32_t>(keySize + 10)) - 1;
    if (m % 2 != 0) --m;
    return m;
}

int compareBytes(std::string_view a, std::string_view b) {
    // On equal common bytes the shorter key sorts first, so "AB" < "ABC".
    const int c = compareKeys(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

Header parseHeader(const std::uint8_t* h, std::uint64_t fileSize) {
    Header hd;
    hd.signature = decodeFixed16(h);
    hd.version = decodeFixed16(h + 2);
    hd.root = decodeFixed32(h + 4);
    hd.freeList = decodeFixed32(h + 8);
    hd.itemSize = decodeFixed16(h + 12);
    hd.keySize = decodeFixed16(h + 14);
    hd.keyDec = decodeFixed16(h + 16);
    hd.maxItem = decodeFixed16(h + 18);
    hd.halfPage = decodeFixed16(h + 20);
    const char* expr = reinterpret_cast<const char*>(h + 22);
    // strnlen stops at 256 bytes, so an expression without a NUL ends at the field's end.
    hd.keyExpr.assign(expr, strnlen(expr, 256));
    hd.unique = h[278] != 0;
    if (hd.signature != 6 && hd.signature != 7) damaged("Kennung " + std::to_string(hd.signature));
    if (hd.keySize == 0 || hd.keySize > 256)
        damaged("Schlüssellänge " + std::to_string(hd.keySize));
    if (hd.itemSize != hd.keySize + 8) damaged("Eintragslänge " + std::to_string(hd.itemSize));
    if (hd.keyDec > hd.keySize) damaged("Dezimalstellen " + std::to_string(hd.keyDec));
    // Same layout as maxItemsFor: count plus max + 1 offsets, then max + 1 slots. For maxItem 50
    // and itemSize 18: 104 + 918 = 1022, which fits.
    const std::uint32_t room = 2u * (hd.maxItem + 2u) + (hd.maxItem + 1u) * hd.itemSize;
    if (hd.maxItem < 2 || room > kPage) damaged("Einträge je Seite " + std::to_string(hd.maxItem));
    if (hd.halfPage == 0 || hd.halfPage > hd.maxItem)
        damaged("halbe Seite " + std::to_string(hd.halfPage));
    // The root must be a whole page past the header and inside the file.
    if (hd.root == 0 || hd.root % kPage != 0 || hd.root >= fileSize)
        damaged("Wurzelseite " + std::to_string(hd.root));
    return hd;
}

std::array<std::uint8_t, kPage> newHeaderPage(const Header& hd) {
    std::array<std::uint8_t, kPage> h{};
    encodeFixed16(h.data(), hd.signature);
    encodeFixed16(h.data() + 2, hd.version);
    encodeFixed32(h.data() + 4, hd.root);
    encodeFixed32(h.data() + 8, hd.freeList);
    encodeFixed16(h.data() + 12, hd.itemSize);
    encodeFixed16(h.data() + 14, hd.keySize);
    encodeFixed16(h.data() + 16, hd.keyDec);
    encodeFixed16(h.data() + 18, hd.maxItem);
    encodeFixed16(h.data() + 20, hd.halfPage);
    // At most 255 bytes are copied, so the zeroed array leaves a terminating NUL in the 256-byte
    // field.
    std::memcpy(h.data() + 22, hd.keyExpr.data(), std::min<std::size_t>(hd.keyExpr.size(), 255));
    h[278] = hd.unique ? 1 : 0;
    return h;
}

PageShape parsePage(const std::uint8_t* d, std::uint32_t off, const Header& h,
                    std::uint16_t* offs) {
    PageShape shape;
    const std::uint16_t count = decodeFixed16(d);
    if (count > h.maxItem)
        damaged("Seite " + std::to_string(off) + ": " + std::to_string(count) + " Einträge");
    // The first byte after the count and the max + 1 offsets; no slot may start before it.
    const std::uint32_t base = 2u * (h.maxItem + 2u);
    // Items laid out one after another (as every writer lays out a page it builds) cannot share
    // a slot; only other layouts need the look for duplicates.
    bool laidOut = true;
    for (int i = 0; i <= count; ++i) {
        const std::uint16_t o = decodeFixed16(d + 2 + 2 * i);
        if (o < base || o + h.itemSize > kPage)
            damaged("Seite " + std::to_string(off) + ": Eintragsverweis " + std::to_string(o));
        // Stays true only while slot i sits at base + i * itemSize, where no two slots can
        // overlap.
        laidOut = laidOut && o == base + static_cast<std::uint32_t>(i) * h.itemSize;
        offs[i] = o;
    }
    if (!laidOut) {
        // One bit per byte of the page, marking each slot start already met.
        std::bitset<kPage> seen;
        for (int i = 0; i <= count; ++i) {
            if (seen[offs[i]])
                damaged("Seite " + std::to_string(off) + ": Eintragsverweis " +
                        std::to_string(offs[i]));
            seen[offs[i]] = true;
        }
    }
    bool anyChild = false;
    bool anyLeafSlot = false;
    for (int i = 0; i <= count; ++i) {
        // A slot's first four bytes are its child; slot `count` carries only the rightmost child
        // and is checked too.
        const std::uint32_t child = decodeFixed32(d + offs[i]);
        if (child != 0) {
            // Below kPage would point into the header page; a child must also sit on a page
            // boundary.
            if (child < kPage || child % kPage != 0)
                damaged("Seitenverweis " + std::to_string(child));
            if (child == off) damaged("Seite " + std::to_string(off) + " verweist auf sich selbst");
            shape.maxChild = std::max(shape.maxChild, child);
            anyChild = true;
        } else {
            anyLeafSlot = true;
        }
    }
    if (anyChild && anyLeafSlot)
        damaged("Seite " + std::to_string(off) + ": Blatt- und Innenseite zugleich");
    // Only the count real items are ordered, and equal neighbours pass.
    for (int i = 0; i + 1 < count; ++i) {
        if (compareKeys(d + offs[i] + 8, d + offs[i + 1] + 8, h.keySize) > 0)
            damaged("Seite " + std::to_string(off) + ": Reihenfolge");
    }
    shape.count = count;
    shape.leaf = !anyChild;
    return shape;
}

void encodePage(std::uint8_t* d, const Node& n, const Header& h) {
    std::memset(d, 0, kPage);
    const std::uint32_t base = 2u * (h.maxItem + 2u);
    // Every one of the max + 1 offsets is written, unused ones included, so parsePage takes the
    // laid-out path on this page.
    encodeFixed16(d, static_cast<std::uint32_t>(n.items.size()));
    for (std::uint32_t i = 0; i <= h.maxItem; ++i)
        encodeFixed16(d + 2 + 2 * i, base + i * h.itemSize);
    for (std::size_t i = 0; i < n.items.size(); ++i) {
        std::uint8_t* p = d + base + i * h.itemSize;
        encodeFixed32(p, n.items[i].child);
        encodeFixed32(p + 4, n.items[i].recno);
        // Copies keySize bytes, so each item's key must be at least that long; items.size() must
        // not exceed maxItem.
        std::memcpy(p + 8, n.items[i].key.data(), h.keySize);
    }
    // The right child goes into slot items.size(), whose record number and key stay zero.
    encodeFixed32(d + base + n.items.size() * h.itemSize, n.right);
}

}  // namespace plat::table::ntx
