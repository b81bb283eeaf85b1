// Any bytes as one of the program's INI files (users.ini, the settings): what is read survives a
// write and a second read unchanged, and a value written reads back.
#include "hbx/app/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void sameContent(const hbx::app::IniFile& a, const hbx::app::IniFile& b)
{
    require(a.sections() == b.sections());
    for (const QString& s : a.sections()) {
        require(a.keys(s) == b.keys(s));
        for (const QString& k : a.keys(s))
            require(a.value(s, k) == b.value(s, k));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hbx::app::IniFile file;
    file.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    hbx::app::IniFile again;
    again.parse(file.toBytes());
    sameContent(file, again);
    for (const QString& s : file.sections())
        for (const QString& k : file.keys(s))
            (void)file.readInteger(s, k, 0);
    // A truth value reads the same whatever the default; an unreadable one is not asked (it is said).
    for (const QString& s : file.sections())
        for (const QString& k : file.keys(s))
            if (const std::optional<bool> truth = hbx::app::ParseIniBool(*file.value(s, k)))
                require(file.readBool(s, k, !*truth, !*truth) == *truth);

    // A setting written into the file as read reads back, before and after a write.
    const QString section = QStringLiteral("Fuzz"), key = QStringLiteral("Written");
    require(file.writeString(section, key, QStringLiteral("a value")));
    require(file.readString(section, key) == QStringLiteral("a value"));
    hbx::app::IniFile written;
    written.parse(file.toBytes());
    require(written.readString(section, key) == QStringLiteral("a value"));
    return 0;
}
