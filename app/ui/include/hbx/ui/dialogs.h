// The one way the windows ask the operator anything: message boxes and file and colour dialogs.
// The program uses Qt's own (non-native) dialogs, so they look and behave the same on every desktop
// and can be driven under a bare X server; tests put a scripted service in its place.
#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace hbx::ui {

// A file dialog's fixed settings, as a window declares them once.
struct FileDialogSpec {
    QString objectName;
    QString title;
    QString defaultSuffix;   // without the dot
    QString filter;          // Qt form: "PNG images (*.png *.PNG)"
    bool mustExist = false;  // open: the file must exist
    bool confirmOverwrite = false;
};

// A colour dialog: its title, and colours it offers in the first cells of its basic colours and of
// its custom colours.
struct ColourDialogSpec {
    QString title;
    QList<QColor> basicColours;
    QList<QColor> customColours;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box; the button pressed (Escape or closing gives the escape button, else NoButton).
    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // The chosen file, or nothing when cancelled. start: folder or file the dialog opens on.
    virtual std::optional<QString> openFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) = 0;
    virtual std::optional<QColor> colour(QWidget* parent, const QColor& initial, const ColourDialogSpec& spec) = 0;
    // The chosen existing folder, or nothing when cancelled. start: the folder the dialog opens on.
    virtual std::optional<QString> directory(QWidget* parent, const QString& title, const QString& start) = 0;

    // One of the program's own forms (the plug-in or aperture choice, the user-data window) shown
    // modally; its result (QDialog::Accepted or Rejected). Every form that waits for an answer goes
    // through here, so that a service without an operator can answer it.
    virtual int form(QDialog& dialog);
    // A question the caller cannot go on without (titled so) went unanswered and is about to be
    // asked again: the operator is there to answer it. Nothing here; a service without an operator
    // ends the run.
    virtual void askingAgain(const QString& title);
    // What the questions asked from now on are about (the code being verified; empty: nothing in
    // particular). The operator sees it on the screen; a service without an operator names it.
    virtual void setSubject(const QString& subject) { (void)subject; }
    // Whether an operator answers. Without one a question only the operator can answer (a file's
    // name) cannot be asked at all: what depends on it cannot happen, and says so.
    virtual bool hasOperator() const { return true; }

    // The error box of a failed operation: the text, an error icon and a Close button.
    void showError(QWidget* parent, const QString& text);
};

// Sets the dialogs' subject for its own lifetime.
class DialogSubject {
public:
    DialogSubject(Dialogs& dialogs, const QString& subject) : dialogs_(dialogs) { dialogs_.setSubject(subject); }
    ~DialogSubject() { dialogs_.setSubject({}); }
    DialogSubject(const DialogSubject&) = delete;
    DialogSubject& operator=(const DialogSubject&) = delete;

private:
    Dialogs& dialogs_;
};

// Qt's dialogs, never the desktop's native ones.
class QtDialogs : public Dialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> openFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) override;
    std::optional<QString> saveFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) override;
    std::optional<QColor> colour(QWidget* parent, const QColor& initial, const ColourDialogSpec& spec) override;
    std::optional<QString> directory(QWidget* parent, const QString& title, const QString& start) override;

private:
    // Qt keeps a colour dialog's palette for the process, as one dialog shared by every colour
    // button does: it is set once, so that colours the operator adds stay for the session.
    bool coloursSet_ = false;
};

// The exit code of a run without an operator that met a form it cannot answer by default.
constexpr int kExitNeedsOperator = 5;

// The dialogs of the report mode, where no operator answers: a message goes to the standard error
// and is answered with its default button (else its first), the answer taken on a line of its own
// ("<title>: OK (default)"), each line after the subject's name when one is set (the code a
// question is about: "Code 2 (Data Matrix: AB12): "); file, colour and folder dialogs are
// cancelled. A form takes its default, its OK button as the form has set it up (the first of
// several apertures, the pre-selected plug-ins, the user data's defaults), its title and prompt on
// the standard error; a form whose OK is not enabled has no default, and the run ends there with
// the reason on the standard error and exit code kExitNeedsOperator, as it does where a cancelled
// question would be asked again.
class DefaultDialogs : public Dialogs {
public:
    int form(QDialog& dialog) override;
    [[noreturn]] void askingAgain(const QString& title) override;
    bool hasOperator() const override { return false; }
    void setSubject(const QString& subject) override { subject_ = subject; }
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> openFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) override;
    std::optional<QString> saveFileName(QWidget* parent, const FileDialogSpec& spec, const QString& start) override;
    std::optional<QColor> colour(QWidget* parent, const QColor& initial, const ColourDialogSpec& spec) override;
    std::optional<QString> directory(QWidget* parent, const QString& title, const QString& start) override;

private:
    // One line on the standard error: the subject, when set, then the title and the text.
    void say(const QString& title, const QString& text) const;
    QString subject_;
};

} // namespace hbx::ui
