// One user datum (a batch number, an operator name) that the operator enters for a scan: its
// definition from the settings or from a loaded scan, and its current value.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace hbx::app {

class UserDatumTemplate {
public:
    QString Id;    // unique within the user data; made from the title
    QString Title; // shown when entering the value and on reports
    QString Value;
    QString Default; // initial content, and the content after each scan when DefaultOnNew
    bool AllowBlank = false;
    bool AllowEdit = false;  // otherwise only preset values may be chosen
    bool CheckValue = false; // the content is compared with PassValue
    bool DefaultOnNew = false;
    QString PassValue;
    int32_t Status = 0; // plug-in status of the datum (psPass 0, psFail 1, psWarn 2, psNA 3)
    QStringList PresetValues;
    bool FromScan = false;
    bool FromSettings = false;

    // Copies every field; the preset list becomes this datum's own.
    void Assign(const UserDatumTemplate& source);

    // An identifier made from the title's bytes: ASCII letters and "_" kept, each word's first
    // letter upper-cased, digits kept once a letter or "_" has been taken, everything else dropped
    // as a word break ("lot no. 2" gives "LotNo2"). A title giving nothing gives "_" and its
    // digits, letters and "_" as they are ("123" gives "_123").
    QString MakeIdentifier() const;
};

} // namespace hbx::app
