// The application's message catalogue, for texts that plug-ins and the decode manager mark
// translatable (the core's own texts go through Qt's translation). Process-wide: loaded once at
// start-up after the language is chosen; translating is safe from any thread.
#pragma once

#include <QString>

namespace hbx::app {

// Loads <localeDir>/<lang>/LC_MESSAGES/<programName>.mo; when missing and lang has at least three
// characters, the catalogue of its first two (pt_BR falls back to pt); else no catalogue.
// A file that is not a well-formed catalogue counts as missing.
void LoadAppCatalogue(const QString& localeDir, const QString& lang, const QString& programName);
// Drops the catalogue.
void UnloadAppCatalogue();

// The translation of s, or s itself (also for an empty text and without a catalogue).
QString TranslateAppString(const QString& s);

} // namespace hbx::app
