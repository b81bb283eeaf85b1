// Names of the files the main window saves without asking: numbered names that never replace a
// file, and the folder of a folder template once decoded data has filled its fields.
#pragma once

#include <QString>

#include <optional>

namespace hbx::ui {

// The highest number a numbered name takes.
constexpr int kMaxFileNumber = 99999;

// dir + base + ext for number 0 with a base; otherwise dir + base + "-" + five digits + ext, the
// "-" only with a base (00000.png, 00001.png without one). dir ends with its "/" or is empty.
QString MakeNumberedFileName(const QString& dir, const QString& base, const QString& ext, int number);

// The number of a free numbered name: 0 when the plain name with a base is free, else a binary
// search over 0..kMaxFileNumber that assumes names used without gaps (a gap is found, not
// necessarily the first); kMaxFileNumber when all are taken.
int FindFreeFileNumber(const QString& dir, const QString& base, const QString& ext);

// The text of a folder template before its first field ("{*", "{%" or "{#"), up to and including
// its last "/": the folder the evaluated template must stay in. A template without fields is all
// literal.
QString LiteralLeadingFolder(const QString& templ);

// The evaluated folder of a folder template with every "." and ".." component turned into "_",
// made safe (forbidden characters "_", blanks collapsed), and checked to lie inside the template's
// literal leading folder (an empty one admits only relative folders). Nothing when it does not.
// The "/" between components is kept; an empty folder stays empty.
std::optional<QString> ConfineTemplateFolder(const QString& templ, const QString& evaluated);

} // namespace hbx::ui
