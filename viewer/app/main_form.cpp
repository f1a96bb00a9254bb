/*
 * The main window: the constructor builds its widgets and then FormCreate, which gives each
 * secondary form a maker so that only the splash is made at once, and probes whether the engine
 * can be reached. FormShow runs on the first show made by code: it restores the stored placement
 * and settings and opens the document named on the command line. Closing passes through
 * FormCloseQuery, which can call the close off, and then FormClose, which stores the placement.
 * The destructor's FormDestroy releases the links, the state node and the trees, and closes the
 * engine only when the probe succeeded.
 */
#include "viewer/app/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "viewer/app/application.h"
#include "viewer/app/device_format_dialog.h"
#include "viewer/app/device_preview.h"
#include "viewer/app/go_to_page_dialog.h"
#include "viewer/app/help_topics.h"
#include "viewer/app/options_dialogs.h"
#include "viewer/app/page_range_dialog.h"
#include "viewer/app/progress_indicator.h"
#include "viewer/app/settings_table.h"
#include "viewer/app/small_forms.h"
#include "viewer/app/viewer_cursors.h"
#include "viewer/components/paint_panels.h"

namespace brevant {
namespace {

// Show states of the stored window placement.
constexpr std::int32_t kShowNormal = 1;
constexpr std::int32_t kShowMinimized = 2;
constexpr std::int32_t kShowMaximized = 3;

// Keeps a width or height computed in 64 bits from reaching int by wrapping: left -2,000,000,000
// and right 2,000,000,000 give 4,000,000,000, which becomes INT_MAX rather than a negative size.
int clampToInt(long long v) {
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

// The widgets must exist before FormCreate, which connects to their actions and disables menu
// items.
TBrevantForm::TBrevantForm(QWidget* parent) : QMainWindow(parent) {
    createComponents();
    FormCreate();
}

TBrevantForm::~TBrevantForm() {
    FormDestroy();
}

void TBrevantForm::FormCreate() {
    // Until the options dialog is made, its splash seconds are those it
    // starts with.
    fSplash = new TfSplash(
        [this] {
            return fOptions.made() ? fOptions->SpinEdit1->value() : TfOptions::kSplashSeconds;
        },
        this);
    // The other forms are made when first used, each with its help topic.
    const auto helped = [this](auto* form, int context) {
        setHelpContext(form, context);
        bindFormHelp(form);
        return form;
    };
    AboutBox.setMaker([this, helped] { return helped(new TAboutBox(this), 59); });
    connect(HelpAbout1, &QAction::triggered, this, [this] { AboutBox->exec(); });
    GoToPage.setMaker([this, helped] { return helped(new TGoToPage(*this, this), 13); });
    connect(GoToPage1, &QAction::triggered, this, [this] { GoToPage->exec(); });
    fAddBookmark.setMaker([this] { return new TfAddBookmark(this); });
    fPrepPage.setMaker([this, helped] { return helped(new TfPrepPage(Vistrel1, this), 26); });
    fPalmFormat.setMaker([this, helped] { return helped(new TfPalmFormat(this), 32); });
    fPalm.setMaker([this, helped] {
        auto* palm = helped(new TfPalm(Vistrel1, this), 18);
        // The size of the last page shown, as each render gives it.
        if (palmPageSize_.isValid())
            palm->PaintBox1->resize(palmPageSize_);
        return palm;
    });
    fTest.setMaker([this] { return new TfTest(*this, this); });
    bindFilesTab();
    bindDialogs();
    bindHelp();
    // engineAvailable_ is what runGuarded reports for the probe; it later decides the command-line
    // open, what pageEngine returns and the engine's close in FormDestroy.
    engineAvailable_ = runGuarded([this] { Vistrel1.GetDefaultInterface(); });
    if (!engineAvailable_)
        return;
    // isOnLink tests against this region, so until it is replaced only the page point (1,1) counts
    // as a link.
    linkRegion_ = QRegion(1, 1, 1, 1);
    registerViewerCursors();
    tool_ = kOpenHandCursor;
    for (QAction* item : {DocumentInfo1->menuAction(), PreparepagesforPalm1, PreviewPageIn1,
                          PreviewPageIn2, GeneralInfo1, SecurityInfo1, FontInfo1, GoToPage1})
        item->setEnabled(false);
}

// Shows that come from the window system, such as a restore from the taskbar, are spontaneous and
// skip FormShow; only a show made by code reloads settings and opens the command-line document.
void TBrevantForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TBrevantForm::FormShow() {
    ResetDocumentUI();
    paneWidthMemory_ = kPaneWidth;
    frScroll1->Layout();

    treePath_ = readSetting(settings::kTreePath);
    if (std::optional<WindowPlacement> placement = readMainForm()) {
        // The stored rectangle keeps edges rather than a size; the difference is taken in long
        // long so that far-apart edges cannot overflow before clampToInt.
        const long long width = (long long)placement->right - placement->left;
        const long long height = (long long)placement->bottom - placement->top;
        setGeometry(placement->left, placement->top, clampToInt(width), clampToInt(height));
        if (placement->showState == kShowMaximized) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else if (placement->showState == kShowMinimized) {
            setWindowState(windowState() | Qt::WindowMinimized);
        }
    }
    deviceFormat_ = readSetting(settings::kPalmFormat);
    // A format the image clarity does not offer reads as Standard.
    if (deviceFormat_ != 16 && deviceFormat_ != 17)
        deviceFormat_ = 4;
    showImageClarity(deviceFormat_);
    fileHistory_ = readFileHistory();
    Panel3->setVisible(readSetting(settings::kProgressIndicator));
    const bool pane = readSetting(settings::kLeftPanel);
    ShowDocumentManagementPane1->setChecked(pane);
    // With the pane hidden, its width goes to zero and setPaneWidth gives the whole splitter to
    // the other side.
    if (!pane)
        setPaneWidth(0);
    if (readSetting(settings::kShowSplash))
        fSplash->show();
    ToolBar1->setVisible(readSetting(settings::kToolBar));
    tbStatus->setVisible(readSetting(settings::kStatusBar));
    DisplayGraphics1->setChecked(readSetting(settings::kDisplayGraphics));
    tbDisplayGraphics->setChecked(DisplayGraphics1->isChecked());
    // Index 1 is the first argument after the program's name, so a bare start opens nothing.
    if (engineAvailable_ && commandLine_.size() > 1)
        OpenDocument(commandLine_[1]);
    // When the command-line open showed no page, the open dialog stands in for it.
    if (readSetting(settings::kOpenDialog) && !frScroll1->PageVisible())
        FileOpen1Execute();
    RebuildRecentFilesMenu();
}

// Assumes the combo box lists the clarities in the same order as the three actions; a format that
// matches no action's data checks nothing and leaves the combo box as it was.
void TBrevantForm::showImageClarity(int format) {
    QAction* items[] = {Standard1, MaximizeBrightness1, MaximizeContrast1};
    for (int i = 0; i < 3; ++i) {
        if (items[i]->data().toInt() == format) {
            items[i]->setChecked(true);
            cbClarity->setCurrentIndex(i);
        }
    }
}

void TBrevantForm::ResetDocumentUI() {
    tool_ = kOpenHandCursor;
    frScroll1->SetPageVisible(false);
    lPageCut->setVisible(false);
    // The preview items too, as at creation: without a document they
    // would ask for renders of nothing.
    for (QAction* command :
         {DocumentInfo1->menuAction(), PreparepagesforPalm1, GeneralInfo1, SecurityInfo1, FontInfo1,
          PreviewPageIn1, PreviewPageIn2, PreviewPages1, GoToPage1, ShowOnDeviceAct1, FitWidth,
          Fullpage1, Fitheight1, FirstPage1, PrevPage1, NextPage1, LastPage1, PrevView1, NextView1,
          ActualSize1, Zoom1->menuAction()})
        command->setEnabled(false);
    for (QWidget* control : {static_cast<QWidget*>(tbZoomLevels), static_cast<QWidget*>(bAddBM),
                             static_cast<QWidget*>(bAddPalm)})
        control->setEnabled(false);
    for (QLineEdit* box : {ePageNum, eZOOM}) {
        box->clear();
        box->setEnabled(false);
    }
    HandTool1->setChecked(true);
    ZoomBox1->setChecked(false);
    UpdateTreeButtons();
}

// The delete and rename buttons of each tree, and saving for the device, are usable only while
// that tree has a top-level item.
void TBrevantForm::UpdateTreeButtons() {
    const bool device = tvForPalm->topLevelItemCount() > 0;
    FileSave1->setEnabled(device);
    for (QPushButton* button : {bRenamePalm, bDelPalm, bDelAllPalm})
        button->setEnabled(device);
    const bool bookmarks = tvBookmarks->topLevelItemCount() > 0;
    for (QPushButton* button : {bRenameBM, bDelBM, bDelAllBM})
        button->setEnabled(bookmarks);
}

void TBrevantForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TBrevantForm::FormCloseQuery() {
    questionAnswered_ = false;
    return HandBackBeforeClosing();
}

// The guard clears both flags on every way out, including an exception from ReleaseTree. Because
// of &&, the bookmark tree is not handed back once the device tree refuses.
bool TBrevantForm::HandBackBeforeClosing() {
    // The trees are handed back while the close can still be called off.
    struct Closing {
        bool& flag;
        bool& despiteLoss;
        ~Closing() { flag = despiteLoss = false; }
    } closing{closing_, closeDespiteLoss_};
    closing_ = true;
    closeDespiteLoss_ = false;
    return ReleaseTree(deviceTree()) && ReleaseTree(bookmarkTree());
}

void TBrevantForm::FormClose() {
    WindowPlacement placement;
    placement.showState = isMaximized()   ? kShowMaximized
                          : isMinimized() ? kShowMinimized
                                          : kShowNormal;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    // normalGeometry holds the restored size of a maximized window, so that reopening and then
    // un-maximizing gives back the earlier size.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.left = normal.left();
    placement.top = normal.top();
    // The inverse of FormShow's width: left 100 and width 800 store right 900.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    writeMainForm(placement);
    writeSetting(settings::kTreePath, treePath_);
}

// Each release runs under its own runGuarded, so a failure in one still lets the later ones run.
void TBrevantForm::FormDestroy() {
    CloseHelp();
    links_.reset();
    stateNode_.reset();
    runGuarded([this] { ReleaseTree(tocTree()); });
    runGuarded([this] { ReleaseTree(bookmarkTree()); });
    if (engineAvailable_)
        runGuarded([this] { Vistrel1.close(); });
}

// Callers get null rather than an engine whose interface could not be obtained.
TVistrel* TBrevantForm::pageEngine() {
    return engineAvailable_ ? &Vistrel1 : nullptr;
}

bool TBrevantForm::isOnLink(QPoint pagePoint) const {
    return linkRegion_.contains(pagePoint);
}

bool TBrevantForm::isPageFrozen() const {
    return progress_->isPageFrozen();
}

bool TBrevantForm::drawPageSnapshot(win::HDC dc) const {
    return progress_->drawSnapshot(dc);
}

int TBrevantForm::paneWidth() const {
    const QList<int> sizes = Splitter1->sizes();
    return sizes.isEmpty() ? 0 : sizes[0];
}

// Puts the remainder on the second side: with sizes {200, 600}, a width of 0 gives {0, 800}; a
// width of 1000 gives {1000, 0}, because the remainder never goes below zero.
void TBrevantForm::setPaneWidth(int width) {
    const QList<int> sizes = Splitter1->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    Splitter1->setSizes({width, std::max(total - width, 0)});
}

}  // namespace brevant
