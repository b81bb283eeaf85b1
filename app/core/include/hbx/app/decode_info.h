// The verifier engine's results: one record per code of the last decode or loaded scan, the plug-in
// results kept with it, and the small records the settings and the main window exchange with the
// engine. Every text and array is the engine's own copy; nothing points into the decode manager.
#pragma once

#include "hbx/app/scan_buffer.h"

#include <hbx/decmgr.h>
#include <hbx/param_tree.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace hbx::app {

struct TPluginResultDetailsField {
    QString Id;
    QString Element;
    QString Value;
    int32_t Status = psNA; // TDecMgrPluginStatus
    QString Description;
    QString Notes;
    QStringList Errors;
    QStringList Warnings;
};

struct TPluginResult {
    QString ErrorText; // why the plug-in could not run
    QString LuaError;
    int32_t Status = psNA;
    QString Name;
    QString Title;
    QString Message;
    std::vector<TPluginResultDetailsField> Details;
    double Grade = -1; // -1 none
};
using TPluginResultArray = std::vector<TPluginResult>;

// A plug-in the settings enable. AlwaysShow: the operator wants its page even where it does not
// apply; an AskUser plug-in runs only when the operator chose it (then AlwaysShow is set too).
struct TEnabledPlugin {
    QString Name; // the plug-in script
    QString Title;
    bool AlwaysShow = false;
    bool AskUser = false;
};
using TEnabledPluginArray = std::vector<TEnabledPlugin>;

struct TApertureRec {
    QString Title; // the plug-in that recommends it
    int32_t Aperture = 0; // micrometres
};
using TApertureRecArray = std::vector<TApertureRec>;

struct TPluginInfo {
    QString ErrorText;
    QString LuaError;
    QString Title;
    QString Description;
    int32_t DefaultOn = 0;
};

// A report script's information.
struct TReportInfo {
    QString ErrorText;
    QString LuaError;
    QString Title;
    QString Description; // the extension of the files it makes
    bool CanAppend = false;
    bool AllCodes = false; // one report covers all codes of the scan
};

// A code and the index of one of its outlines; (-1, -1) nothing.
struct TCodeRef {
    int32_t Code = -1;
    int32_t Sub = -1;
    friend bool operator==(const TCodeRef&, const TCodeRef&) = default;
};

// The parameter list of a verification: top-level entries copied, their children still the decode
// manager's until its codes change.
using THBXParamArray = std::vector<THBXTopLevelParam>;

struct TDecodeInfo {
    int32_t Kind = -1; // hbx_dec_kind: the decoder that found the code
    QString KindName;
    std::vector<IQuad> Quads;
    int32_t Family = -1; // -1 unknown
    QString FamilyName;
    int32_t SubType = 0;
    QString SubTypeName;
    double ModuleSize = 0; // micrometres
    QByteArray Message;    // transmitted message with its escapes ("\1".."\4" function characters)
    bool Verified = false;
    bool Dpm = false;
    bool Graded = false;
    double Grade = -1;
    int32_t Wavelength = -1;
    int32_t Aperture = 0; // of the last verification; 0 not verified
    THBXParamArray Params;
    bool FromFile = false; // from a loaded scan: never verified again, plug-ins never run
    int32_t RecommendedAperture = 0;
    double PassGrade = -1;
    int32_t FailReason = 0;
    QString FailText; // failing parameters of a code not graded, one line each
    TPluginResultArray PluginResults;
    int32_t PluginSummary = psNA;
    int64_t ScanTime = 0;
    int64_t DecodeTime = 0;
    QString SoftwareVersion;
    int64_t SoftwareBuildTime = 0;
    QString UserName;
    QString ComputerName;
    QString OSVersion;
};
using TDecodeInfoArray = std::vector<TDecodeInfo>;

// "QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417"; empty for another kind.
QString KindName(int32_t kind);
// The kind names and "Laetus" for family 5; empty for another family.
QString FamilyName(int32_t family);
// The sub-symbology's name within its family; empty for an unknown family or index.
QString SubSymbologyName(int32_t family, int32_t subType);

// The GTIN of a GS1 element string with "\1" separators; empty when it holds none.
QString ExtractGtinFromElementString(const QByteArray& message);
// The key a code is looked up under: a GTIN-14 where the symbology carries one, else empty.
QString LookupKeyOf(int32_t family, int32_t subType, const QByteArray& message);

} // namespace hbx::app
