// Failures of the verifier engine: the exception classes the user interface catches and shows, and
// the texts of the reader driver's and the decode manager's result codes. Every message reads
// "<operation>: <code text>"; operation and code texts are translated ("hbxverifier", "hbxreader"
// and "decodemanager" contexts).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace hbx::app {

class HBXException : public std::exception {
public:
    explicit HBXException(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

class HBXReaderException : public HBXException {
public:
    using HBXException::HBXException;
};

class HBXDecMgrException : public HBXException {
public:
    using HBXException::HBXException;
};

// "Invalid parameter", "USB error", ... for -1..-5; "Unknown error" for anything else.
QString ReaderErrorText(int32_t code);
// "Invalid parameter", "File error", ... for -1..-10; "Unknown error" for anything else.
QString DecMgrErrorText(int32_t code);
// The text of a failed save of fileName by the decode manager: DecMgrErrorText, and for a file it
// could not write, why: the system's text of writeError, the error of the failed write itself
// (hbx_dec_mgr_write_error: "Scan save error: No space left on device"), or for an error about the
// path, and when it is not known (0), what the folder tells (FileWriteProblem).
QString SaveErrorText(int32_t code, const QString& fileName, int writeError);

// A negative code raises the exception with "<msg>: <code text>"; 0 and counts pass.
void CheckReaderResult(int32_t code, const QString& msg);
void CheckDecMgrResult(int32_t code, const QString& msg);

// "<operation>: <detail>", the one shape of every engine message.
QString EngineMessage(const QString& operation, const QString& detail);

} // namespace hbx::app
