/*
 * Builds two modal dialogs from shared helpers: an options dialog with start-up check boxes and
 * page and zoom fields, and a quality and memory dialog with two sliders. Each dialog refills its
 * widgets from its source in FormShow, which showEvent calls on every show. Cancel rejects
 * straight away. OK runs the dialog's BitBtn2Click, which writes the widgets back and calls accept
 * only at its end. The options dialog reads and writes the settings table and shows or hides three
 * main-window widgets passed in at construction. The quality dialog works only through the
 * ViewQualityAccess callbacks it owns.
 */
#include "viewer/app/options_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "viewer/app/help_topics.h"
#include "viewer/app/number_text.h"
#include "viewer/app/settings_table.h"

namespace brevant {
namespace {

// Names the widget and hands back the same pointer, so a widget can be created and named in one
// expression; the template keeps the concrete type, so naming a new QSpinBox still gives a
// QSpinBox*.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A box built with visible false is hidden explicitly, so it stays hidden when the group is shown,
// yet its checked state can still be set and read.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, bool visible) {
    auto* box = named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    box->setVisible(visible);
    return box;
}

// OK (default, accepts) and Cancel (rejects) in a row.
QHBoxLayout* okCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    // OK is not connected to accept here; each dialog connects it to its own handler, which saves
    // first and then accepts. Being the default button, it also fires on Enter.
    ok = named(new QPushButton(QStringLiteral("OK"), dialog), "BitBtn2");
    ok->setDefault(true);
    cancel = named(new QPushButton(QStringLiteral("Cancel"), dialog), "BitBtn1");
    // Cancel closes without any write, so the settings stay as they were.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge of the row.
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace

TfOptions::TfOptions(QWidget* toolBar, QWidget* statusBar, QWidget* progressPanel,
                     QWidget* parent)
    : QDialog(parent), toolBar_(toolBar), statusBar_(statusBar), progressPanel_(progressPanel) {
    setObjectName("fOptions");
    setWindowTitle(QStringLiteral("Options"));
    setHelpContext(this, 22);
    bindFormHelp(this);
    auto* group = named(new QGroupBox(QStringLiteral("Start Options"), this), "GroupBox1");
    auto* grid = new QGridLayout(group);
    // These starting texts only fill the fields until the first show, when FormShow replaces them
    // with the stored values.
    eDefPage = named(new QLineEdit(QStringLiteral("1"), group), "eDefPage");
    eZoom = named(new QLineEdit(QStringLiteral("100%"), group), "eZoom");
    grid->addWidget(new QLabel(QStringLiteral("Default Page Number"), group), 0, 0);
    grid->addWidget(eDefPage, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default Page Zoom"), group), 1, 0);
    grid->addWidget(eZoom, 1, 1);
    cbOpen = checkBox(group, "cbOpen", "Display Open Dialog", true);
    cbProgress = checkBox(group, "cbProgress", "Show Progress Indicator", true);
    cbInPalm = checkBox(group, "cbInPalm", "Preview in Device Format", true);
    cbAutoStart = checkBox(group, "cbAutoStart", "Autostart PDB Install", true);
    cbIgnorePDBSize = checkBox(group, "cbIgnorePDBSize", "Ignore PDB size limit", true);
    cbSplash = checkBox(group, "cbSplash", "Show Splash", false);
    cbGoTo = checkBox(group, "cbGoTo", "Pop-up 'Go To Page' dialog", false);
    cbLeft = checkBox(group, "cbLeft", "View Navigation Pane", false);
    cbToolbar = checkBox(group, "cbToolbar", "View Tool bar", false);
    cbStatusbar = checkBox(group, "cbStatusbar", "View Status bar", false);
    cbDisplayGraphics = checkBox(group, "cbDisplayGraphics", "Display Graphics", false);
    // Rows 0 and 1 hold the two labelled fields, so the boxes start at row 2 and each spans both
    // columns.
    int row = 2;
    for (QCheckBox* box : {cbOpen, cbProgress, cbInPalm, cbAutoStart, cbIgnorePDBSize, cbSplash,
                           cbGoTo, cbLeft, cbToolbar, cbStatusbar, cbDisplayGraphics})
        grid->addWidget(box, row++, 0, 1, 2);
    eQuality = named(new QLineEdit(QStringLiteral("2"), group), "eQuality");
    eMemory = named(new QLineEdit(QStringLiteral("2"), group), "eMemory");
    SpinEdit1 = named(new QSpinBox(group), "SpinEdit1");
    SpinEdit1->setRange(1, 10);
    SpinEdit1->setValue(kSplashSeconds);
    auto* qualityLabel = new QLabel(QStringLiteral("Defaul Quality"), group);
    auto* memoryLabel = new QLabel(QStringLiteral("Default Memory Usage"), group);
    auto* secondsLabel = new QLabel(QStringLiteral("sec"), group);
    for (QWidget* hidden : std::initializer_list<QWidget*>{eQuality, eMemory, SpinEdit1, qualityLabel,
                                                           memoryLabel, secondsLabel})
        hidden->setVisible(false);

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addLayout(okCancel(this, BitBtn2, BitBtn1));
    // Connected here and not in okCancel, so that OK goes through BitBtn2Click before the dialog
    // closes.
    connect(BitBtn2, &QPushButton::clicked, this, &TfOptions::BitBtn2Click);
}

// Calling FormShow on every show means a dialog reused after Cancel drops any unsaved edits.
void TfOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfOptions::FormShow() {
    // Each pair ties a check box to the boolean setting it shows; the loop below sets every box
    // listed from its setting.
    const std::pair<QCheckBox*, const BoolSetting*> boxes[] = {
        {cbOpen, &settings::kOpenDialog},         {cbProgress, &settings::kProgressIndicator},
        {cbInPalm, &settings::kPreviewInPalm},     {cbAutoStart, &settings::kAutostartPdb},
        {cbSplash, &settings::kShowSplash},        {cbGoTo, &settings::kIsGoto},
        {cbLeft, &settings::kLeftPanel},           {cbToolbar, &settings::kToolBar},
        {cbStatusbar, &settings::kStatusBar},      {cbDisplayGraphics, &settings::kDisplayGraphics},
    };
    for (auto [box, setting] : boxes)
        box->setChecked(readSetting(*setting));
    // The stored numbers become text, e.g. page 5 shows as "5" and zoom 150 as "150%".
    eDefPage->setText(QString::number(readSetting(settings::kDefaultPage)));
    eZoom->setText(QString::number(readSetting(settings::kDefaultZoom)) + QStringLiteral("%"));
}

void TfOptions::BitBtn2Click() {
    // The same pairs as in FormShow, with the setting first, written in this order.
    const std::pair<const BoolSetting*, QCheckBox*> order[] = {
        {&settings::kProgressIndicator, cbProgress}, {&settings::kShowSplash, cbSplash},
        {&settings::kPreviewInPalm, cbInPalm},       {&settings::kIsGoto, cbGoTo},
        {&settings::kOpenDialog, cbOpen},            {&settings::kLeftPanel, cbLeft},
        {&settings::kToolBar, cbToolbar},            {&settings::kStatusBar, cbStatusbar},
        {&settings::kAutostartPdb, cbAutoStart},     {&settings::kDisplayGraphics, cbDisplayGraphics},
    };
    for (auto [setting, box] : order)
        writeSetting(*setting, box->isChecked());
    // The zoom text carries the "%" that FormShow adds, so only its leading number is taken; the
    // values 1 and 100 passed here match the texts the fields start with.
    writeSetting(settings::kDefaultPage, ParseLeadingInt(eDefPage->text(), 1, false));
    writeSetting(settings::kDefaultZoom, ParseLeadingInt(eZoom->text(), 100, false));
    // The three bars change at once to match their boxes; the other boxes only take effect through
    // the stored settings.
    toolBar_->setVisible(cbToolbar->isChecked());
    statusBar_->setVisible(cbStatusbar->isChecked());
    progressPanel_->setVisible(cbProgress->isChecked());
    // Accepting only after every write and visibility change means the caller sees accept after
    // the settings are saved.
    accept();
}

// The accessor is taken by value and moved in, so the dialog keeps its own copy of every callback.
TQMemOpt::TQMemOpt(ViewQualityAccess view, QWidget* parent)
    : QDialog(parent), view_(std::move(view)) {
    setObjectName("QMemOpt");
    setWindowTitle(QStringLiteral("Quality/Memory Options"));
    // A context outside the topic table: the help handler shows the contents.
    setHelpContext(this, 1100);
    bindFormHelp(this);
    // Both sliders share one shape: five positions, 0 to 4, moved one step at a time and starting
    // in the middle at 2, one position per word of the label beneath.
    auto slider = [this](const char* name) {
        auto* bar = named(new QSlider(Qt::Horizontal, this), name);
        bar->setRange(0, 4);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setValue(2);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(1);
        return bar;
    };
    tbQuality = slider("tbQuality");
    // The quality slider never takes keyboard focus; FormShow gives focus to OK instead.
    tbQuality->setFocusPolicy(Qt::NoFocus);
    tbMemUse = slider("tbMemUse");
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Display Quality"), this));
    column->addWidget(tbQuality);
    column->addWidget(new QLabel(QStringLiteral("Draft       Low      Normal      High      Ultra"), this));
    column->addWidget(new QLabel(QStringLiteral("Memory Usage"), this));
    column->addWidget(tbMemUse);
    column->addWidget(new QLabel(QStringLiteral("Less/Slower     Balanced      More/Faster"), this));
    column->addLayout(okCancel(this, BitBtn2, BitBtn1));
    connect(BitBtn2, &QPushButton::clicked, this, &TQMemOpt::BitBtn2Click);
}

void TQMemOpt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TQMemOpt::FormShow() {
    // The bars end at 4: quality 5 (graphics off) shows as 4.
    tbQuality->setValue(view_.GetQuality());
    tbMemUse->setValue(view_.GetMemoryUsage());
    // With focus on OK, Enter accepts the values as shown.
    BitBtn2->setFocus();
}

// The inner block ends the suppression before the single render below, so that render is not
// suppressed.
void TQMemOpt::BitBtn2Click() {
    {
        // Both values first, one render after; the flag clears also when a
        // setter raises.
        struct Suppressed {
            ViewQualityAccess& view;
            explicit Suppressed(ViewQualityAccess& v) : view(v) { view.setRenderSuppressed(true); }
            ~Suppressed() { view.setRenderSuppressed(false); }
            Suppressed(const Suppressed&) = delete;
            Suppressed& operator=(const Suppressed&) = delete;
        } suppressed(view_);
        // The slider positions pass through as they are, e.g. quality at 3 and memory at 1 call
        // SetQuality(3) and SetMemoryUsage(1).
        view_.SetQuality(tbQuality->value());
        view_.SetMemoryUsage(tbMemUse->value());
    }
    // With no document open, nothing is rendered and the dialog just accepts.
    if (view_.documentOpen())
        view_.renderView();
    accept();
}

}  // namespace brevant
