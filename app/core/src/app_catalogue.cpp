/*
 * Holds the process's one translation catalogue and looks strings up in it. Loading swaps the
 * shared pointer under a mutex; a lookup copies the pointer under the same mutex and then works
 * without it, so a reload or unload meanwhile leaves the catalogue in use alive.
 */
#include "hbx/app/app_catalogue.h"

#include "hbx/mo_catalogue.h"

#include <QDir>

#include <memory>
#include <mutex>

namespace hbx::app {

namespace {

struct Slot {
    std::mutex lock;
    std::shared_ptr<const MoCatalogue> catalogue;
};

Slot& slot()
{
    static Slot s;
    return s;
}

void setCatalogue(std::shared_ptr<const MoCatalogue> c)
{
    std::lock_guard g(slot().lock);
    slot().catalogue = std::move(c);
}

std::shared_ptr<const MoCatalogue> catalogue()
{
    std::lock_guard g(slot().lock);
    return slot().catalogue;
}

} // namespace

void LoadAppCatalogue(const QString& localeDir, const QString& lang, const QString& programName)
{
    const QString path = QDir(localeDir).filePath(lang + QStringLiteral("/LC_MESSAGES/") + programName + QStringLiteral(".mo"));
    if (auto cat = MoCatalogue::load(path.toStdString())) {
        setCatalogue(std::make_shared<const MoCatalogue>(std::move(*cat)));
        return;
    }
    // A longer code falls back to its first two letters, de_AT to de. The two-letter call cannot
    // recurse again; if it fails too, the old catalogue is dropped and strings come back
    // untranslated.
    if (lang.size() >= 3) {
        LoadAppCatalogue(localeDir, lang.left(2), programName);
        return;
    }
    setCatalogue(nullptr);
}

void UnloadAppCatalogue()
{
    setCatalogue(nullptr);
}

QString TranslateAppString(const QString& s)
{
    const auto cat = catalogue();
    if (!cat)
        return s;
    const QByteArray key = s.toUtf8();
    const auto t = cat->lookup(std::string_view(key.constData(), size_t(key.size())));
    return t ? QString::fromUtf8(t->data(), qsizetype(t->size())) : s;
}

} // namespace hbx::app
