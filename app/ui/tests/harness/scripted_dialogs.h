// The dialog service of the user interface's tests: each question is recorded, and answered from a
// script the test writes beforehand. A question without a scripted answer is cancelled (NoButton,
// no file, no colour), and recorded all the same, so that a test sees what it did not expect.
#pragma once

#include "hbx/ui/dialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace hbx::ui::test {

class ScriptedDialogs : public Dialogs {
public:
    struct Asked {
        QString kind; // "message", "open", "save", "colour" or "directory"
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QString start; // where a file or folder dialog opened
    };

    std::deque<QMessageBox::StandardButton> buttons;
    std::deque<QString> files;
    std::deque<QColor> colours;
    std::deque<QString> directories;
    std::vector<Asked> asked;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons choices, QMessageBox::StandardButton) override
    {
        asked.push_back({QStringLiteral("message"), icon, title, text, choices, {}});
        return next(buttons, QMessageBox::NoButton);
    }
    std::optional<QString> openFileName(QWidget*, const FileDialogSpec& spec, const QString& start) override
    {
        asked.push_back({QStringLiteral("open"), QMessageBox::NoIcon, spec.title, {}, {}, start});
        return nextOptional(files);
    }
    std::optional<QString> saveFileName(QWidget*, const FileDialogSpec& spec, const QString& start) override
    {
        asked.push_back({QStringLiteral("save"), QMessageBox::NoIcon, spec.title, {}, {}, start});
        return nextOptional(files);
    }
    std::optional<QColor> colour(QWidget*, const QColor&, const ColourDialogSpec& spec) override
    {
        asked.push_back({QStringLiteral("colour"), QMessageBox::NoIcon, spec.title, {}, {}, {}});
        return nextOptional(colours);
    }
    std::optional<QString> directory(QWidget*, const QString& title, const QString& start) override
    {
        asked.push_back({QStringLiteral("directory"), QMessageBox::NoIcon, title, {}, {}, start});
        return nextOptional(directories);
    }

    // The texts of the messages asked so far, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Asked& a : asked)
            if (a.kind == QLatin1String("message"))
                out << a.text;
        return out;
    }

private:
    template <typename T>
    static T next(std::deque<T>& script, T none)
    {
        if (script.empty())
            return none;
        T v = script.front();
        script.pop_front();
        return v;
    }
    template <typename T>
    static std::optional<T> nextOptional(std::deque<T>& script)
    {
        if (script.empty())
            return std::nullopt;
        return next(script, T());
    }
};

} // namespace hbx::ui::test
