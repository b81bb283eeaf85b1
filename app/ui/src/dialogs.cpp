#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>

#include <cstdio>

namespace hbx::ui {

namespace {

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogSpec& spec, const QString& start,
                                     QFileDialog::AcceptMode mode)
{
    QFileDialog dlg(parent, spec.title, start, spec.filter);
    dlg.setObjectName(spec.objectName);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(mode);
    dlg.setDefaultSuffix(spec.defaultSuffix);
    dlg.setFileMode(spec.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
    dlg.setViewMode(QFileDialog::Detail);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

} // namespace

void Dialogs::showError(QWidget* parent, const QString& text)
{
    message(parent, QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Close);
}

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
}

std::optional<QString> QtDialogs::openFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start)
{
    return runFileDialog(parent, spec, start, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start)
{
    return runFileDialog(parent, spec, start, QFileDialog::AcceptSave);
}

std::optional<QColor> QtDialogs::colour(QWidget* parent, const QColor& initial, const ColourDialogSpec& spec)
{
    if (!coloursSet_) {
        for (int i = 0; i < spec.basicColours.size() && i < 48; ++i)
            QColorDialog::setStandardColor(i, spec.basicColours[i]);
        for (int i = 0; i < spec.customColours.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, spec.customColours[i]);
        coloursSet_ = true;
    }
    const QColor c = QColorDialog::getColor(initial, parent, spec.title, QColorDialog::DontUseNativeDialog);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> QtDialogs::directory(QWidget* parent, const QString& title, const QString& start)
{
    const QString dir = QFileDialog::getExistingDirectory(
        parent, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

QMessageBox::StandardButton DefaultDialogs::message(QWidget*, QMessageBox::Icon, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    for (uint b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1U)
        if (buttons.testFlag(QMessageBox::StandardButton(b)))
            return QMessageBox::StandardButton(b);
    return QMessageBox::NoButton;
}

std::optional<QString> DefaultDialogs::openFileName(QWidget*, const FileDialogSpec&, const QString&)
{
    return std::nullopt;
}

std::optional<QString> DefaultDialogs::saveFileName(QWidget*, const FileDialogSpec&, const QString&)
{
    return std::nullopt;
}

std::optional<QColor> DefaultDialogs::colour(QWidget*, const QColor&, const ColourDialogSpec&)
{
    return std::nullopt;
}

std::optional<QString> DefaultDialogs::directory(QWidget*, const QString&, const QString&)
{
    return std::nullopt;
}

} // namespace hbx::ui
