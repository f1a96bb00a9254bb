// The main window's Files tab, annotation controls, option and information
// dialogs and help.
#include <QAction>
#include <QComboBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "viewer/app/annotation_controls.h"
#include "viewer/app/annotation_plan.h"
#include "viewer/app/device_format_dialog.h"
#include "viewer/app/device_preview.h"
#include "viewer/app/files_tab.h"
#include "viewer/app/go_to_page_dialog.h"
#include "viewer/app/help_topics.h"
#include "viewer/app/info_dialogs.h"
#include "viewer/app/main_form.h"
#include "viewer/app/options_dialogs.h"
#include "viewer/app/page_range_dialog.h"
#include "viewer/app/settings_table.h"
#include "viewer/app/small_forms.h"

namespace brevant {
namespace {

// The engine's trees are shallow; a deeper one is cut off here.
constexpr int kMaxTreeDepth = 64;

// Copies the engine's node and its kids, depth first, into a plain AnnotationNode tree that
// planAnnotations can read without touching the engine again.
AnnotationNode readAnnotationTree(ITreeNode* node, int depth) {
    AnnotationNode copy;
    copy.record = nodeAnnotationText(node);
    // At the depth limit the node keeps its own record but loses its kids, so levels 0 to 64 are
    // read and nothing deeper.
    if (depth >= kMaxTreeDepth)
        return copy;
    const win::LONG kids = nodeKids(node);
    // Kids are numbered from 1: a count of 3 reads kids 1, 2 and 3. A kid that comes back null is
    // skipped, so copy.kids holds only the real ones.
    for (win::LONG i = 1; i <= kids; ++i)
        if (win::ComPtr<ITreeNode> kid = nodeKid(node, i))
            copy.kids.push_back(readAnnotationTree(kid.get(), depth + 1));
    return copy;
}

}  // namespace

// Rescales the controls already made, then adds those of the current page. Example: the view is
// now at 150 % and was last rendered at 0.75, so the controls scale by 1.5 / 0.75 = 2.
void TBrevantForm::RefreshAnnotations() {
    AnnotationControls& controls = frScroll1->annotations();
    // A fraction, as lastRendered_.zoom keeps it, so the ratio below compares like with like.
    const double zoom = GetZoomPercent() / 100;
    // A zoom of 0 means nothing has been rendered since the last open, so there is no old scale to
    // correct.
    if (lastRendered_.zoom > 0)
        controls.ScaleAnnotations(zoom / lastRendered_.zoom);
    win::ComPtr<ITreeNode> tree = Vistrel1.root(QStringLiteral("ANNOTATIONS"));
    // Without an ANNOTATIONS tree only the rescale above takes place.
    if (!tree)
        return;
    const AnnotationNode root = readAnnotationTree(tree.get(), 0);
    for (const AnnotationPlan& plan : planAnnotations(GetPage(), root)) {
        if (plan.icon)
            controls.CreateAnnotationIcon(plan.name, plan.record, plan.ownNote, zoom, plan.visible);
        else
            controls.CreateAnnotationNote(plan.name, plan.record, zoom, plan.visible);
        // An icon and its pop-up's note name each other, so that a double
        // click on the icon opens the note and closing the note brings the
        // icon back (as for an icon's own note).
        if (!plan.iconName.isEmpty())
            controls.linkIconAndNote(plan.iconName, plan.name);
    }
}

void TBrevantForm::bindFilesTab() {
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() != TabSheet4)
            return;
        // The tab's controls and filesTab exist only once makeFilesTab has run, so it must come
        // before TabSheet4Show.
        makeFilesTab();
        filesTab->TabSheet4Show();
    });
}

void TBrevantForm::bindDialogs() {
    // The options dialog is handed the tool bar, the status bar and the progress panel that it
    // acts on.
    fOptions.setMaker([this] { return new TfOptions(ToolBar1, tbStatus, Panel3, this); });
    connect(Options1, &QAction::triggered, this, [this] { fOptions->exec(); });

    // The quality dialog gets these callbacks rather than the window. The maker captures them by
    // move, so the dialog made at first use calls back into this window.
    ViewQualityAccess view;
    view.GetQuality = [this] { return GetQuality(); };
    view.GetMemoryUsage = [this] { return GetMemoryUsage(); };
    view.SetQuality = [this](int q) { SetQuality(q); };
    view.SetMemoryUsage = [this](int m) { SetMemoryUsage(m); };
    view.setRenderSuppressed = [this](bool s) { setRenderSuppressed(s); };
    view.documentOpen = [this] { return !Vistrel1.filename().isEmpty(); };
    view.renderView = [this] { RenderView(true); };
    QMemOpt.setMaker([this, view = std::move(view)] { return new TQMemOpt(view, this); });
    connect(QualityMemoryOptions1, &QAction::triggered, this, [this] {
        if (QMemOpt->exec() != QDialog::Accepted)
            return;
        // The values are read back after the dialog was accepted, so whatever it set through
        // SetQuality and SetMemoryUsage becomes the stored default. A rejected dialog stores
        // nothing.
        writeSetting(settings::kDefaultQuality, GetQuality());
        writeSetting(settings::kDefaultMemoryUsage, GetMemoryUsage());
    });

    // Each information dialog pulls its text through the lambda when it calls it, not when it is
    // made.
    fInfo.setMaker([this] { return new TfInfo([this] { return Vistrel1.infoInStr(); }, this); });
    fSecurInfo.setMaker([this] {
        return new TfSecurInfo([this] { return Vistrel1.securityInfoInStr(); }, this);
    });
    fFontInfo.setMaker([this] { return new TfFontInfo(this); });
    connect(GeneralInfo1, &QAction::triggered, this, [this] {
        // An empty file name means no document is open, and the command then does nothing.
        if (!Vistrel1.filename().isEmpty())
            fInfo->exec();
    });
    connect(SecurityInfo1, &QAction::triggered, this, [this] {
        if (!Vistrel1.filename().isEmpty())
            fSecurInfo->exec();
    });
    connect(FontInfo1, &QAction::triggered, this, [this] { ShowFontInfo(); });
}

// Gathers one record per FONTINFO kid, in kid order, and hands the list to the font dialog. It
// shows nothing when no document is open or there is no FONTINFO tree.
void TBrevantForm::ShowFontInfo() {
    if (Vistrel1.filename().isEmpty())
        return;
    win::ComPtr<ITreeNode> fonts = Vistrel1.root(QStringLiteral("FONTINFO"));
    if (!fonts)
        return;
    QStringList records;
    const win::LONG count = nodeKids(fonts.get());
    for (win::LONG i = 1; i <= count; ++i)
        if (win::ComPtr<ITreeNode> font = nodeKid(fonts.get(), i))
            records << nodeFontInfoText(font.get());
    fFontInfo->ShowFonts(records);
}

void TBrevantForm::bindHelp() {
    // F1 asks for the focused control's topic; the contents come from the
    // Help menu only.
    bindFormHelp(this);
    HelpContents1->setShortcut(QKeySequence());
    connect(HelpContents1, &QAction::triggered, this, [] { ShowHelpContents(); });
    // Each navigation tree gets its own help topic for F1.
    setHelpContext(tvTOC, 42);
    setHelpContext(tvBookmarks, 43);
    setHelpContext(tvForPalm, 44);
    setHelpContext(fSplash, 2);
    bindFormHelp(fSplash);
}

}  // namespace brevant
