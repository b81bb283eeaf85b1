/*
 * Hands out one shared IniFile per absolute path for as long as some caller holds it; the
 * registry's weak pointers keep none alive.
 */
#include "hbx/app/shared_ini.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace hbx::app {

namespace {

struct Registry {
    std::mutex lock;
    std::map<QString, std::weak_ptr<IniFile>> files;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

std::shared_ptr<IniFile> SharedIniFile(const QString& fileName)
{
    const QString key = QFileInfo(fileName).absoluteFilePath();
    Registry& r = registry();
    std::lock_guard g(r.lock);
    std::erase_if(r.files, [](const auto& entry) { return entry.second.expired(); });
    // A missing key gets an empty entry here, whose lock() yields null; the new file fills it
    // below.
    if (auto held = r.files[key].lock())
        return held;
    auto ini = std::make_shared<IniFile>(fileName);
    r.files[key] = ini;
    return ini;
}

} // namespace hbx::app
