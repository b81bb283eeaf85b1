// The controls of the settings windows whose values the settings file stores: each exposes its value
// as the Qt property the form storage binds (ButtonColor, FileName, Directory, ItemIndex), and asks the
// operator through the dialog service, so tests can answer.
#pragma once

#include "hbx/ui/dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QToolButton;

namespace hbx::ui {

// A colour as the settings file holds it, $00BBGGRR, and back.
quint32 ColorToValue(const QColor& c);
QColor ValueToColor(quint32 value);

// The one colour dialog of the settings' colour buttons: "Select colour", offering the sixteen
// standard colours and four more.
const ColourDialogSpec& SettingsColourDialog();

// A push button that shows its colour in a swatch beside its caption; a click lets the operator
// choose another in the settings' colour dialog.
class ColorButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(quint32 ButtonColor READ ButtonColor WRITE SetButtonColor NOTIFY colorChanged)
public:
    ColorButton(Dialogs& dialogs, const QString& caption, QWidget* parent = nullptr);

    // $00BBGGRR; the top byte is dropped.
    quint32 ButtonColor() const { return value_; }
    void SetButtonColor(quint32 value);
    QColor color() const { return ValueToColor(value_); }

signals:
    void colorChanged();

private:
    void choose();
    void updateSwatch();

    Dialogs& dialogs_;
    quint32 value_ = 0;
};

// The caption of a check box that stands beside it: the box's buddy label, which toggles the box
// when clicked as the box's own caption would.
class CheckBoxLabel : public QLabel {
    Q_OBJECT
public:
    CheckBoxLabel(const QString& caption, QCheckBox* box, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A line edit with a browse button beside it: the common part of the file-name and directory edits.
class PathEdit : public QWidget {
    Q_OBJECT
public:
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

    // Title of the dialog the button opens.
    QString dialogTitle;
    // Folder the dialog opens in when the edit is empty (the user's home folder when this is empty too).
    QString initialDir;

signals:
    // The button was pressed; emitted before the dialog opens, so a handler can still set it up.
    void buttonClicked();

protected:
    PathEdit(Dialogs& dialogs, QWidget* parent);
    QString path() const;
    void setPath(const QString& p);
    // Where the dialog starts: the current path, else initialDir, else the home folder.
    QString startPath() const;
    // Asks the operator; nothing when cancelled.
    virtual std::optional<QString> browse() = 0;
    Dialogs& dialogs_;

private:
    QLineEdit* edit_;
    QToolButton* button_;
};

class FileNameEdit : public PathEdit {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName NOTIFY fileNameChanged)
public:
    enum class Kind { Open, Save };

    explicit FileNameEdit(Dialogs& dialogs, QWidget* parent = nullptr);

    QString FileName() const { return path(); }
    void SetFileName(const QString& name) { setPath(name); }

    Kind kind = Kind::Open;
    // Qt form: "CSV files (*.csv);;PDF files (*.pdf)"; the first is chosen.
    QString filter;
    QString defaultExt;               // without the dot
    bool confirmOverwrite = false;    // save: ask before replacing a file
    bool mustExist = false;           // open: the file must exist

signals:
    // Every change of the name, typed or chosen.
    void fileNameChanged(const QString& name);

protected:
    std::optional<QString> browse() override;
};

class DirectoryEdit : public PathEdit {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory NOTIFY directoryChanged)
public:
    explicit DirectoryEdit(Dialogs& dialogs, QWidget* parent = nullptr);

    QString Directory() const { return path(); }
    void SetDirectory(const QString& dir) { setPath(dir); }

signals:
    void directoryChanged(const QString& dir);

protected:
    std::optional<QString> browse() override;
};

// A group box of radio buttons, one per item, at most one of them selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex NOTIFY itemIndexChanged)
public:
    explicit RadioGroup(const QString& caption, QWidget* parent = nullptr);

    // Replaces the buttons; the selection stays when its index is still an item, else none.
    void setItems(const QStringList& items);
    QStringList items() const { return items_; }
    QString itemText(int index) const { return index >= 0 && index < items_.size() ? items_[index] : QString(); }
    QAbstractButton* button(int index) const;

    // The selected item, -1 for none. Setting an index out of range selects none.
    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* group_;
    QStringList items_;
};

// A date edit that may be left blank: "yyyy-MM-dd" with a calendar, or nothing. The operator blanks it
// with Delete; clicking into a blank edit starts from today.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    bool isEmpty() const { return date() == minimumDate(); }
    // The date, or a null date when blank.
    QDate optionalDate() const { return isEmpty() ? QDate() : date(); }
    // A null date blanks the edit.
    void setOptionalDate(const QDate& d);
    void clear() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace hbx::ui
