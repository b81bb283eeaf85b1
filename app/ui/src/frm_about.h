// The about box: product name, the maker's notice, the program's version and build date, the
// acknowledgements, and links to the licence texts of the libraries the program links. The texts lie
// in "licences" beside the program and are found from the program's folder, whatever the current one.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;
class QUrl;
class QWidget;

namespace hbx::ui {

class Dialogs;

class AboutForm : public QDialog {
    Q_OBJECT
public:
    // programFolder: where "licences" lies; empty: the running program's folder.
    AboutForm(Dialogs& dialogs, QString programFolder, QWidget* parent = nullptr);

    QWidget* PnlHeader;
    QLabel* LblJEX;
    QLabel* LblCopyright;
    QTabWidget* PCAbout;
    QWidget* TSVersion;
    QLabel* LblVersion;
    QLabel* LblVersionVal;
    QLabel* LblBuildDate;
    QLabel* LblBuildDateVal;
    QWidget* TSAck;
    QScrollArea* SBAck;
    QLabel* LblBrelixThanks;
    QPlainTextEdit* MemThanks;
    QWidget* TSLicences;
    QScrollArea* SBLicences;
    // One per licence text, in the build's list order.
    std::vector<QLabel*> LicenceLinks;
    QLabel* LblSourceOffer;

    // Opens a licence text; unset: the core's document opener.
    std::function<bool(const QUrl&)> OpenDocument;

    void SetVersionInfo(const QString& version, const QString& buildDate);
    // The licence text behind the link at index, opened; an error box when it cannot be.
    void OpenLicence(int index);
    QString licenceFile(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Dialogs& dialogs_;
    QString programFolder_;
};

} // namespace hbx::ui
