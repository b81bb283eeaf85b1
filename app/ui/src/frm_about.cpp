#include "frm_about.h"

#include "licences.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/document_opener.h"
#include "hbx/ui/dialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>
#include <iterator>

namespace hbx::ui {

namespace {

// The first year of the maker's notice; the last is the build's.
constexpr int kFirstCopyrightYear = 2026;

// Skips the seven characters of month and day; a one-digit day is padded with a space, so the
// offset holds: "Jan  5 2027" gives 2027. This is the year this source was compiled, independent
// of the build date text passed to SetVersionInfo.
int BuildYear()
{
    // __DATE__ is "Mmm dd yyyy".
    return std::atoi(__DATE__ + 7);
}

QLabel* label(const char* name, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1StringView(name));
    return l;
}

// Alters a copy of the label's own font and sets it back, so family and size stay as inherited.
QLabel* bold(const char* name, const QString& caption, QWidget* parent)
{
    QLabel* l = label(name, caption, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QWidget* page(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1StringView(name));
    return w;
}

// Fills page with a frameless scroll area, which takes ownership of content. The page must not
// have a layout yet, because a widget accepts only one.
QScrollArea* scrollBox(const char* name, QWidget* page, QWidget* content)
{
    auto* box = new QScrollArea(page);
    box->setObjectName(QLatin1StringView(name));
    // Lets the content follow the width of the tab, which the word-wrapped source offer needs in
    // order to break its line; otherwise the content would keep its own size.
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidget(content);
    auto* l = new QVBoxLayout(page);
    l->addWidget(box);
    return box;
}

} // namespace

AboutForm::AboutForm(Dialogs& dialogs, QString programFolder, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), programFolder_(std::move(programFolder))
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(tr("About the Brelix Codascope"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(640, 417);

    PnlHeader = page("PnlHeader", this);
    LblJEX = bold("LblJEX", tr("Brelix Codascope"), PnlHeader);
    QFont big = LblJEX->font();
    // Scaled from the inherited size rather than fixed: a 10 point font gives a 16 point title.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    LblJEX->setFont(big);
    LblJEX->setAlignment(Qt::AlignHCenter);
    LblCopyright = label("LblCopyright", QString(), PnlHeader);
    LblCopyright->setAlignment(Qt::AlignHCenter);
    auto* header = new QVBoxLayout(PnlHeader);
    header->setContentsMargins(0, 20, 0, 6);
    header->addWidget(LblJEX);
    header->addWidget(LblCopyright);

    PCAbout = new QTabWidget(this);
    PCAbout->setObjectName(QStringLiteral("PCAbout"));

    TSVersion = page("TSVersion", PCAbout);
    LblVersion = bold("LblVersion", tr("Version:"), TSVersion);
    LblVersionVal = label("LblVersionVal", QString(), TSVersion);
    LblBuildDate = bold("LblBuildDate", tr("Build Date:"), TSVersion);
    LblBuildDateVal = label("LblBuildDateVal", QString(), TSVersion);
    // Selectable, so that the operator can copy the two values, for instance into a support
    // request.
    for (QLabel* l : {LblVersionVal, LblBuildDateVal})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* version = new QGridLayout(TSVersion);
    version->addWidget(LblVersion, 0, 0);
    version->addWidget(LblVersionVal, 0, 1);
    version->addWidget(LblBuildDate, 1, 0);
    version->addWidget(LblBuildDateVal, 1, 1);
    // The value column and the empty third row take the spare room, which keeps the four labels
    // together at the top left.
    version->setColumnStretch(1, 1);
    version->setRowStretch(2, 1);
    PCAbout->addTab(TSVersion, tr("Version"));

    TSAck = page("TSAck", PCAbout);
    auto* thanks = page("PnlThanks", TSAck);
    LblBrelixThanks = bold("LblBrelixThanks", tr("Brelix would like to thank:"), thanks);
    MemThanks = new QPlainTextEdit(thanks);
    MemThanks->setObjectName(QStringLiteral("MemThanks"));
    MemThanks->setReadOnly(true);
    QStringList lines;
    // An entry added to kLicenceTexts appears here and among the links below without further
    // change.
    for (const LicenceText& t : kLicenceTexts)
        lines << QString::fromUtf8(t.thanks);
    lines << tr("zint, the test symbols") << tr("GoogleTest and Google Benchmark, the tests and measurements");
    MemThanks->setPlainText(lines.join(u'\n'));
    auto* thanksLayout = new QVBoxLayout(thanks);
    thanksLayout->addWidget(LblBrelixThanks);
    thanksLayout->addWidget(MemThanks);
    SBAck = scrollBox("SBAck", TSAck, thanks);
    PCAbout->addTab(TSAck, tr("Acknowledgements"));

    TSLicences = page("TSLicences", PCAbout);
    auto* links = page("PnlLicences", TSLicences);
    auto* linksLayout = new QVBoxLayout(links);
    for (int i = 0; i < int(std::size(kLicenceTexts)); ++i) {
        QLabel* link = label("LblLicence", QString::fromUtf8(kLicenceTexts[i].caption), links);
        // Replaces the name all links were created with, so each can be found by its own:
        // LblLicence0, LblLicence1 and so on.
        link->setObjectName(QStringLiteral("LblLicence%1").arg(i));
        QPalette p = link->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(p);
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
        link->setCursor(Qt::PointingHandCursor);
        // A click (or Return on the focused link) opens the text.
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // A click needs both the filter and the property: eventFilter sees the label's events only
        // through the first and tells a link from other widgets by the second. The index is the
        // position in kLicenceTexts, as licenceFile expects it.
        link->installEventFilter(this);
        link->setProperty("licenceIndex", i);
        linksLayout->addWidget(link);
        LicenceLinks.push_back(link);
    }
    LblSourceOffer = label("LblSourceOffer", tr("Source code for software covered by GPL/LGPL available on request."), links);
    LblSourceOffer->setWordWrap(true);
    linksLayout->addSpacing(12);
    linksLayout->addWidget(LblSourceOffer);
    linksLayout->addStretch();
    SBLicences = scrollBox("SBLicences", TSLicences, links);
    PCAbout->addTab(TSLicences, tr("Licences"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("ButtonPanel1"));
    // Close has the reject role in a button box, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnlHeader);
    layout->addWidget(PCAbout, 1);
    layout->addWidget(buttons);
}

// Sets both values as given and renders the notice from the compile year. May be called again,
// since each text is replaced as a whole.
void AboutForm::SetVersionInfo(const QString& version, const QString& buildDate)
{
    LblVersionVal->setText(version);
    LblBuildDateVal->setText(buildDate);
    const int last = BuildYear();
    // A build in 2026 shows "2026", one in 2028 shows "2026–2028". A clock set before the first
    // year also gives the single year, never a range running backwards.
    const QString years = last > kFirstCopyrightYear ? QStringLiteral("%1–%2").arg(kFirstCopyrightYear).arg(last)
                                                     : QString::number(kFirstCopyrightYear);
    LblCopyright->setText(tr("Copyright © %1 Brelix. All rights reserved.").arg(years));
}

// Gives an empty string for an index outside the list. The path is only put together here; whether
// the file exists shows when it is opened.
QString AboutForm::licenceFile(int index) const
{
    if (index < 0 || index >= int(std::size(kLicenceTexts)))
        return {};
    return QDir(app::ProgramFolderOrOwn(programFolder_))
        .filePath(QStringLiteral("licences/") + QString::fromUtf8(kLicenceTexts[index].file));
}

void AboutForm::OpenLicence(int index)
{
    const QString file = licenceFile(index);
    const QUrl url = QUrl::fromLocalFile(file);
    // The empty name is tested first, so neither opener is called for an index outside the list;
    // the operator then gets the error box, as for a file that does not open.
    const bool opened = !file.isEmpty() && (OpenDocument ? OpenDocument(url) : app::OpenDocument(url));
    if (!opened)
        dialogs_.showError(this, tr("Cannot open the licence text “%1”").arg(file));
}

// Opens the text when the left button is released on a link and consumes that event. Everything
// else, other buttons included, goes on to the base class.
bool AboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // A widget without the property gives an invalid variant here. The check is needed because
        // toInt would turn that into 0, the first licence.
        const QVariant index = watched->property("licenceIndex");
        if (index.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            OpenLicence(index.toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutForm::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through close(), so the window gets a close event; the other keys keep the
    // dialog's usual handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hbx::ui
