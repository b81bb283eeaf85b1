// Names of kinds, families and sub-symbologies, and the lookup key of a code.
#include "hbx/app/decode_info.h"

#include <array>
#include <span>

namespace hbx::app {

namespace {

// Indexed by kind. The first five family names below run in the same order, but a kind and a
// family go through separate tables.
constexpr std::array<const char*, 5> kKinds = {"QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417"};
// Indexed by family; the sixth entry has no counterpart among the kinds.
constexpr std::array<const char*, 6> kFamilies = {"QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417",
                                                  "Laetus"};

constexpr std::array<const char*, 7> kQrNames = {
    "Model 1",
    "2005",
    "2005, ECI",
    "2005, FNC1 implied in 1st position",
    "2005, FNC1 implied in 1st position, ECI",
    "2005, FNC1 implied in 2nd position",
    "2005, FNC1 implied in 2nd position, ECI",
};
// Indexed by sub-type, so the order is fixed: entry 2 is the one kDataMatrixGs1 picks out.
constexpr std::array<const char*, 13> kDataMatrixNames = {
    "ECC 000-140",
    "ECC 200",
    "ECC 200, FNC1 in 1st or 5th position",
    "ECC 200, FNC1 in 2nd or 6th position",
    "ECC 200, ECI",
    "ECC 200, FNC1 in 1st or 5th position, ECI",
    "ECC 200, FNC1 in 2nd or 6th position, ECI",
    "DMRE",
    "DMRE, FNC1 in 1st or 5th position",
    "DMRE, FNC1 in 2nd or 6th position",
    "DMRE, ECI",
    "DMRE, FNC1 in 1st or 5th position, ECI",
    "DMRE, FNC1 in 2nd or 6th position, ECI",
};
// Serves both the linear and the PDF417 family, which is why PDF417 and MicroPDF417 stand here at
// 30 and 31. The sub-type constants below are positions in this table, so an entry inserted in the
// middle shifts them all.
constexpr std::array<const char*, 36> kLinearNames = {
    "Not decoded", "EAN-8", "EAN-8+2", "EAN-8+5", "EAN-13", "EAN-13+2", "EAN-13+5", "UPC-E", "UPC-E+2", "UPC-E+5",
    "UPC-A", "UPC-A+2", "UPC-A+5", "Unknown EAN/UPC", "Code 39", "Code 39 Trioptic", "ITF", "ITF-14", "Codabar",
    "Code 128", "GS1-128", "Vosel Morvita C128", "Vosel Morvita C128 (A)", "Vosel Morvita C128 (B)", "GS1 Databar",
    "GS1 Databar Expanded", "GS1 Databar Limited", "GS1 Databar (Unknown)", "MSI Plessey", "Code 93", "PDF417",
    "MicroPDF417", "GS1 Composite Component (CC-A)", "GS1 Composite Component (CC-B)",
    "GS1 Composite Component (CC-C)", "Unknown",
};
constexpr std::array<const char*, 4> kLaetusNames = {"Standard", "Minicode", "Box code", "Microcode"};

// A null string stands for an index outside the table. The negative test comes before the cast to
// size_t, and the span lets tables of different lengths share this check.
QString nameAt(std::span<const char* const> names, int32_t index)
{
    return index >= 0 && size_t(index) < names.size() ? QString::fromLatin1(names[size_t(index)]) : QString();
}

// Linear sub-symbologies by what their message holds.
constexpr int32_t kEan8First = 1, kEan8Last = 3;         // EAN-8 with or without add-on: 8 digits
// The range takes in the add-on variants too, 4 to 12 in kLinearNames; 13, the unknown EAN/UPC,
// stays outside.
constexpr int32_t kEan13First = 4, kUpcALast = 12;       // EAN-13, UPC-E, UPC-A: 13 digits
constexpr int32_t kItf14 = 17, kGs1128 = 20, kDatabar = 24, kDatabarExpanded = 25, kDatabarLimited = 26;
constexpr int32_t kQrGs1 = 3, kDataMatrixGs1 = 2; // FNC1 in first position
// Shorter keys are padded to this length, so numbers from different symbologies compare as equal
// text.
constexpr qsizetype kGtinLength = 14;

} // namespace

QString KindName(int32_t kind)
{
    return nameAt(kKinds, kind);
}

QString FamilyName(int32_t family)
{
    return nameAt(kFamilies, family);
}

// The same sub-type number means different things in different families: 2 is "2005, ECI" for QR
// but "EAN-8+2" for linear. A family without a table, or a sub-type past its table's end, gives a
// null string.
QString SubSymbologyName(int32_t family, int32_t subType)
{
    switch (family) {
    case hbx_family_qr:
        return nameAt(kQrNames, subType);
    case hbx_family_dmx:
        return nameAt(kDataMatrixNames, subType);
    case hbx_family_linear:
    // PDF417 sub-types are numbered within the linear table.
    case hbx_family_pdf417:
        return nameAt(kLinearNames, subType);
    case hbx_family_laetus:
        return nameAt(kLaetusNames, subType);
    default:
        return {};
    }
}

// Walks a GS1 element string from identifier to identifier until it meets 01 or 02, whose 14
// digits it returns. Elements of predefined length are jumped over by count, the others by
// searching for the separator. An unknown start, or a variable element with no separator after it,
// ends the search with a null string, since the next element's start can't be found.
QString ExtractGtinFromElementString(const QByteArray& message)
{
    // Two characters, a backslash and the digit 1: the escaped form in which FNC1 stands in a
    // message.
    static const QByteArray kSeparator("\\1");
    const qsizetype n = message.size();
    qsizetype p = 0;
    // Jumps to the next separator; false when there is none.
    const auto toSeparator = [&] {
        // Leaves p on the separator itself; the next round of the loop steps over it. A failed
        // search makes p negative, so callers have to return at once.
        p = message.indexOf(kSeparator, p);
        return p >= 0;
    };
    // Two characters are read in each round, so p + 1 must lie inside the message. A jump past the
    // end simply ends the loop, and an empty message never enters it.
    while (p < n - 1) {
        const char c1 = message[p], c2 = message[p + 1];
        if (c1 == '0') {
            // The jumps count the identifier and its data: 2 + 18 digits for 00, 2 + 14 for 03 and
            // 04.
            if (c2 == '0')
                p += 20;
            else if (c2 == '1' || c2 == '2')
                return QString::fromLatin1(message.mid(p + 2, kGtinLength));
            else if (c2 == '3' || c2 == '4')
                p += 16;
            else if (c2 >= '5' && c2 <= '9') {
                if (!toSeparator())
                    return {};
            } else
                return {};
        } else if (c1 == '1') {
            // 11 to 19 are dates and the like, 2 + 6 digits; 10 is a batch number of variable
            // length. In "10AB\101" and 14 digits, the separator is found at 4, p moves to 6, and
            // the GTIN is taken from 8.
            if (c2 != '0')
                p += 8;
            else if (!toSeparator())
                return {};
        } else if (c1 == '2') {
            // 20 holds two digits, 2 + 2; the other identifiers starting with 2 are treated as
            // variable.
            if (c2 == '0')
                p += 4;
            else if (!toSeparator())
                return {};
        } else if (c1 == '3') {
            // Measures such as weights: a four-digit identifier and six digits of value.
            if (c2 >= '1' && c2 <= '6')
                p += 10;
            else if (!toSeparator())
                return {};
        } else if (c1 == '4') {
            // Location numbers: a three-digit identifier and 13 digits.
            if (c2 == '1')
                p += 16;
            else if (!toSeparator())
                return {};
        } else if (c1 >= '5' && c1 <= '9') {
            if (!toSeparator())
                return {};
        } else if (c1 == '\\' && c2 == '1') {
            // Reached after a variable element, or where a separator follows one of fixed length.
            p += 2;
        } else {
            return {};
        }
    }
    return {};
}

// Gives the article number a code is looked up by, or an empty string for a code that carries
// none. Only the sub-types named here yield a key; plain Code 128 or an ordinary QR Code does not.
QString LookupKeyOf(int32_t family, int32_t subType, const QByteArray& message)
{
    QString key;
    if (family == hbx_family_linear) {
        // Taking only the leading digits leaves an add-on out, so EAN-8 and EAN-8+5 of the same
        // article share one key.
        if (subType >= kEan8First && subType <= kEan8Last)
            key = QString::fromLatin1(message.left(8));
        else if (subType >= kEan13First && subType <= kUpcALast)
            key = QString::fromLatin1(message.left(13));
        else if (subType == kItf14 || subType == kDatabar || subType == kDatabarLimited)
            key = QString::fromLatin1(message.left(kGtinLength));
        else if (subType == kGs1128 || subType == kDatabarExpanded)
            key = ExtractGtinFromElementString(message);
    } else if ((family == hbx_family_qr && subType == kQrGs1) || (family == hbx_family_dmx && subType == kDataMatrixGs1)) {
        key = ExtractGtinFromElementString(message);
    }
    // The EAN-8 "12345670" becomes "00000012345670". An empty key stays empty; padded, it would
    // turn into fourteen zeros and pass for a number.
    if (!key.isEmpty() && key.size() < kGtinLength)
        key = key.rightJustified(kGtinLength, u'0');
    return key;
}

} // namespace hbx::app
