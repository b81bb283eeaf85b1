// Small pieces the verifier's source files share.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace hbx::app::verifier {

// The verifier's own texts, all in one translation context.
inline QString tr(const char* s)
{
    return QCoreApplication::translate("hbxverifier", s);
}

// A text the C libraries hand out; none for a null pointer.
inline QString text(const char* s)
{
    return s != nullptr ? QString::fromUtf8(s) : QString();
}

// A setting or template as the C libraries take it: none when empty.
inline const char* cstrOrNull(const QByteArray& s)
{
    return s.isEmpty() ? nullptr : s.constData();
}

} // namespace hbx::app::verifier
