// Parameter descriptions and the names shown for parameters.
#include "hbx/app/param_model.h"

#include <QCoreApplication>

#include <array>
#include <mutex>
#include <vector>

namespace hbx::app {

namespace {

// Descriptions by identifier 0..105; 50 has none (its display name is built from the enumeration).
constexpr std::array<const char*, hbx_param_count> kDescriptions{{
    QT_TRANSLATE_NOOP("hbxparam", "Unused"),
    QT_TRANSLATE_NOOP("hbxparam", "Wide:Narrow Ratio"),
    QT_TRANSLATE_NOOP("hbxparam", "Scan Date & Time"),
    QT_TRANSLATE_NOOP("hbxparam", "Print Gain"),
    QT_TRANSLATE_NOOP("hbxparam", "Allowed Print Gain Tolerance"),
    QT_TRANSLATE_NOOP("hbxparam", "Aperture"),
    QT_TRANSLATE_NOOP("hbxparam", "Quiet Zones OK"),
    QT_TRANSLATE_NOOP("hbxparam", "Left Quiet Zone"),
    QT_TRANSLATE_NOOP("hbxparam", "Right Quiet Zone"),
    QT_TRANSLATE_NOOP("hbxparam", "Minimum Reflectance"),
    QT_TRANSLATE_NOOP("hbxparam", "Maximum Reflectance"),
    QT_TRANSLATE_NOOP("hbxparam", "Threshold"),
    QT_TRANSLATE_NOOP("hbxparam", "Symbol Contrast"),
    QT_TRANSLATE_NOOP("hbxparam", "Minimum Edge Contrast"),
    QT_TRANSLATE_NOOP("hbxparam", "Modulation"),
    QT_TRANSLATE_NOOP("hbxparam", "Decodability"),
    QT_TRANSLATE_NOOP("hbxparam", "Defects"),
    QT_TRANSLATE_NOOP("hbxparam", "Decode"),
    QT_TRANSLATE_NOOP("hbxparam", "Overall"),
    QT_TRANSLATE_NOOP("hbxparam", "X Dimension"),
    QT_TRANSLATE_NOOP("hbxparam", "Y Dimension"),
    QT_TRANSLATE_NOOP("hbxparam", "X Print Gain"),
    QT_TRANSLATE_NOOP("hbxparam", "Y Print Gain"),
    QT_TRANSLATE_NOOP("hbxparam", "QR Version"),
    QT_TRANSLATE_NOOP("hbxparam", "Mask Reference"),
    QT_TRANSLATE_NOOP("hbxparam", "Error Correction Level"),
    QT_TRANSLATE_NOOP("hbxparam", "QR Status"),
    QT_TRANSLATE_NOOP("hbxparam", "Contrast Uniformity"),
    QT_TRANSLATE_NOOP("hbxparam", "Reflectance Margin"),
    QT_TRANSLATE_NOOP("hbxparam", "Axial Non-Uniformity"),
    QT_TRANSLATE_NOOP("hbxparam", "Grid Non-Uniformity"),
    QT_TRANSLATE_NOOP("hbxparam", "Unused Error Correction"),
    QT_TRANSLATE_NOOP("hbxparam", "Fixed Pattern Damage"),
    QT_TRANSLATE_NOOP("hbxparam", "Format Information"),
    QT_TRANSLATE_NOOP("hbxparam", "Left \u2018L\u2019"),
    QT_TRANSLATE_NOOP("hbxparam", "Bottom \u2018L\u2019"),
    QT_TRANSLATE_NOOP("hbxparam", "Left Quiet Zone"),
    QT_TRANSLATE_NOOP("hbxparam", "Bottom Quiet Zone"),
    QT_TRANSLATE_NOOP("hbxparam", "Clock Tracks"),
    QT_TRANSLATE_NOOP("hbxparam", "FPD Average"),
    QT_TRANSLATE_NOOP("hbxparam", "Version Information"),
    QT_TRANSLATE_NOOP("hbxparam", "Individual Scans"),
    QT_TRANSLATE_NOOP("hbxparam", "Scan Info"),
    QT_TRANSLATE_NOOP("hbxparam", "Scan Reflectance Profile"),
    QT_TRANSLATE_NOOP("hbxparam", "Parameters by Scan"),
    QT_TRANSLATE_NOOP("hbxparam", "Matches Barcode"),
    QT_TRANSLATE_NOOP("hbxparam", "Width"),
    QT_TRANSLATE_NOOP("hbxparam", "Height"),
    QT_TRANSLATE_NOOP("hbxparam", "Modules"),
    QT_TRANSLATE_NOOP("hbxparam", "Module Information"),
    nullptr, // module_ok
    QT_TRANSLATE_NOOP("hbxparam", "Reflectance"),
    QT_TRANSLATE_NOOP("hbxparam", "Matrix Size"),
    QT_TRANSLATE_NOOP("hbxparam", "Module Size"),
    QT_TRANSLATE_NOOP("hbxparam", "Min"),
    QT_TRANSLATE_NOOP("hbxparam", "Max"),
    QT_TRANSLATE_NOOP("hbxparam", "Columns"),
    QT_TRANSLATE_NOOP("hbxparam", "Rows"),
    QT_TRANSLATE_NOOP("hbxparam", "X"),
    QT_TRANSLATE_NOOP("hbxparam", "Y"),
    QT_TRANSLATE_NOOP("hbxparam", "Left"),
    QT_TRANSLATE_NOOP("hbxparam", "Right"),
    QT_TRANSLATE_NOOP("hbxparam", "Element widths"),
    QT_TRANSLATE_NOOP("hbxparam", "Narrow bar"),
    QT_TRANSLATE_NOOP("hbxparam", "Wide bar"),
    QT_TRANSLATE_NOOP("hbxparam", "Space"),
    QT_TRANSLATE_NOOP("hbxparam", "Wide space"),
    QT_TRANSLATE_NOOP("hbxparam", "Wide space count"),
    QT_TRANSLATE_NOOP("hbxparam", "Pass grade"),
    QT_TRANSLATE_NOOP("hbxparam", "Structure"),
    QT_TRANSLATE_NOOP("hbxparam", "Narrow coloured bar"),
    QT_TRANSLATE_NOOP("hbxparam", "No wide bar"),
    QT_TRANSLATE_NOOP("hbxparam", "No narrow bar"),
    QT_TRANSLATE_NOOP("hbxparam", "Not enough bars"),
    QT_TRANSLATE_NOOP("hbxparam", "Codeword Yield"),
    QT_TRANSLATE_NOOP("hbxparam", "Encoded"),
    QT_TRANSLATE_NOOP("hbxparam", "Codewords"),
    QT_TRANSLATE_NOOP("hbxparam", "Check Character"),
    QT_TRANSLATE_NOOP("hbxparam", "ASCII"),
    QT_TRANSLATE_NOOP("hbxparam", "C40"),
    QT_TRANSLATE_NOOP("hbxparam", "Text"),
    QT_TRANSLATE_NOOP("hbxparam", "X12"),
    QT_TRANSLATE_NOOP("hbxparam", "EDIFACT"),
    QT_TRANSLATE_NOOP("hbxparam", "Base256"),
    QT_TRANSLATE_NOOP("hbxparam", "Macro"),
    QT_TRANSLATE_NOOP("hbxparam", "Numeric"),
    QT_TRANSLATE_NOOP("hbxparam", "Numeric"),
    QT_TRANSLATE_NOOP("hbxparam", "Alphanumeric"),
    QT_TRANSLATE_NOOP("hbxparam", "Byte"),
    QT_TRANSLATE_NOOP("hbxparam", "Linked code"),
    QT_TRANSLATE_NOOP("hbxparam", "Quiet zone size"),
    QT_TRANSLATE_NOOP("hbxparam", "Scan File"),
    QT_TRANSLATE_NOOP("hbxparam", "Cell contrast"),
    QT_TRANSLATE_NOOP("hbxparam", "Cell modulation"),
    QT_TRANSLATE_NOOP("hbxparam", "Mean light"),
    QT_TRANSLATE_NOOP("hbxparam", "Mean dark"),
    QT_TRANSLATE_NOOP("hbxparam", "Distributed damage"),
    QT_TRANSLATE_NOOP("hbxparam", "Rtarget"),
    QT_TRANSLATE_NOOP("hbxparam", "Row height"),
    QT_TRANSLATE_NOOP("hbxparam", "Print growth"),
    QT_TRANSLATE_NOOP("hbxparam", "Kanji"),
    QT_TRANSLATE_NOOP("hbxparam", "ECI"),
    QT_TRANSLATE_NOOP("hbxparam", "Dot connecting"),
    QT_TRANSLATE_NOOP("hbxparam", "Standard read"),
    QT_TRANSLATE_NOOP("hbxparam", "Inverted read"),
    QT_TRANSLATE_NOOP("hbxparam", "Scan count"),
}};

// The descriptions in use, shared by the functions below. The lock guards the vector itself as
// well as its strings, because it can be replaced or resized while another thread reads.
struct Table {
    std::mutex lock;
    // Indexed by parameter identifier. An empty string means no description, and the vector stays
    // empty until InitParamDescriptions or SetParamDescription fills it.
    std::vector<QString> texts;
};

// The static is created on the first call, which C++ makes thread-safe, so the table can be used
// during start-up without depending on the order in which globals are constructed.
Table& table()
{
    static Table t;
    return t;
}

} // namespace

// Builds a fresh table and then moves it in whole. The translated texts are stored, not looked up
// on reading, so a translator must be installed before this runs, and a change of language shows
// only after another call. Such a call also drops whatever SetParamDescription had put in.
void InitParamDescriptions()
{
    // One slot more than there are identifiers: with 106 of them (0..105), index 106 holds the
    // name of the count itself.
    std::vector<QString> texts(size_t(hbx_param_count) + 1);
    // Not translated: no catalogue holds it.
    texts[hbx_param_count] = QStringLiteral("Parametercount");
    // A null entry leaves its slot empty, which ParamDisplayName takes as the sign to build a
    // name. Skipping it also keeps a null pointer away from the translation call.
    for (size_t id = 0; id < kDescriptions.size(); ++id)
        if (kDescriptions[id] != nullptr)
            texts[id] = QCoreApplication::translate("hbxparam", kDescriptions[id]);
    // Locked only for the move, so readers do not wait for the translations and see either the old
    // table or the complete new one.
    std::lock_guard g(table().lock);
    table().texts = std::move(texts);
}

// Replaces one description, or adds one past the end of the table. A negative index is ignored.
// The text is stored as given, without translation.
void SetParamDescription(int index, const QString& text)
{
    if (index < 0)
        return;
    std::lock_guard g(table().lock);
    auto& texts = table().texts;
    // Growing leaves empty strings in the gap: setting index 110 in a table of 107 gives 111
    // slots, with 107..109 empty.
    if (size_t(index) >= texts.size())
        texts.resize(size_t(index) + 1);
    texts[size_t(index)] = text;
}

// Returns a copy made while the lock is held, so the text stays valid when the table is replaced
// afterwards. An identifier outside the table gives an empty string, the same answer as for a slot
// without a description.
QString ParamDescription(int id)
{
    std::lock_guard g(table().lock);
    const auto& texts = table().texts;
    return id >= 0 && size_t(id) < texts.size() ? texts[size_t(id)] : QString();
}

// Builds "description instance" and leaves out an instance of 0 or less: identifier 58 with its
// built-in English text gives "X" for instance 0 and "X 2" for instance 2. ParamDescription takes
// and releases the lock itself. The mutex is not recursive, so this must not be called with the
// lock held.
QString ParamDisplayName(const hbx_param& param)
{
    const QString description = ParamDescription(param.id);
    if (!description.isEmpty())
        return param.instance > 0 ? description + u' ' + QString::number(param.instance) : description;
    // The range check keeps identifiers outside the enumeration from reaching the name lookup.
    // Without a description, identifier 300 with instance 0 becomes "unknown 0 (300)", so the
    // number can still be read from the display.
    const char* shortName = param.id >= 0 && param.id < hbx_param_count ? hbx_param_id_name(param.id) : nullptr;
    return QStringLiteral("%1 %2 (%3)")
        .arg(shortName != nullptr ? QString::fromLatin1(shortName) : QStringLiteral("unknown"))
        .arg(param.instance)
        .arg(param.id);
}

} // namespace hbx::app
