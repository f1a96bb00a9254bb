// View edits, the single-field setters and rendering: the engine keeps the
// view in its State node, read and put back as the view-state text
// "x,y,page,zoom,memory,quality,format".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "viewer/app/annotation_controls.h"
#include "viewer/app/csv_fields.h"
#include "viewer/app/device_preview.h"
#include "viewer/app/main_form.h"
#include "viewer/app/number_text.h"
#include "viewer/app/settings_table.h"
#include "viewer/components/message_service.h"

namespace brevant {
namespace {

// Reads and writes the engine's view, kept as the comma-separated text of its State node, and
// drives rendering from it. Zoom is stored there as a fraction and read back here as a percent.
// The single-field setters patch one field through putViewField without rendering, except
// SetDeviceFormat. For a batch edit, BeginViewEdit snapshots the view, callers change viewEdit_,
// and CommitViewEdit writes the whole line and may render. RenderView compares the view with
// lastRendered_ to skip unchanged renders, and falls back to the last good view when the engine
// fails. On success it refreshes the scroll view, links, annotations, navigation actions and view
// history.
double zoomField(const QString& text) {
    bool ok = false;
    // Field 4 holds the zoom as a fraction of actual size; text that does not parse as a number
    // gives 0 rather than an error, so a damaged field reads as zoom 0.
    const double zoom = GetCsvField(text, 4).trimmed().toDouble(&ok);
    return ok ? zoom : 0;
}

// Fields are counted from 1, so "12,40,3,1.5,2,4,0" gives x 12, y 40, page 3 and zoom 150.
ViewFields parseView(const QString& text) {
    ViewFields view;
    view.x = GetCsvInt(text, 1);
    view.y = GetCsvInt(text, 2);
    view.page = GetCsvInt(text, 3);
    // The stored fraction becomes a percent here, and CommitViewEdit divides by 100 again on the
    // way back.
    view.zoom = zoomField(text) * 100;
    view.memory = GetCsvInt(text, 5);
    view.quality = GetCsvInt(text, 6);
    view.format = GetCsvInt(text, 7);
    return view;
}

// Rounds to the nearest whole percent for the zoom box: 149.6 gives "150%".
QString zoomBoxText(double percent) {
    return QString::number(std::llround(percent)) + u'%';
}

// The wait cursor while a render runs; the progress display and the normal
// cursor come back however the render road is left.
class RenderRoad {
public:
    // Pushes the wait cursor; the destructor pops it again, so every return from RenderView,
    // including those of its nested call, leaves the cursor stack as it found it.
    explicit RenderRoad(TBrevantForm& form) : form_(form) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Runs however RenderView is left, clearing the progress display the engine's callbacks may
    // have filled during the render.
    ~RenderRoad() {
        form_.ResetProgress();
        QApplication::restoreOverrideCursor();
    }
    // Not copyable, so each road restores the cursor exactly once.
    RenderRoad(const RenderRoad&) = delete;
    RenderRoad& operator=(const RenderRoad&) = delete;

private:
    TBrevantForm& form_;
};

}  // namespace

// Returns the fields of the engine's current State node, or a default ViewFields when the engine
// has none.
ViewFields TBrevantForm::readView() {
    win::ComPtr<ITreeNode> state = Vistrel1.State();
    return state ? parseView(nodeStateText(state.get())) : ViewFields{};
}

// Replaces one field of the view-state line and hands the node back to the engine; it does not
// render, and with no State node it does nothing.
void TBrevantForm::putViewField(int field, const QString& value) {
    win::ComPtr<ITreeNode> state = Vistrel1.State();
    if (!state)
        return;
    // Only the named field changes; the other six are written back as they were read.
    setNodeStateText(state.get(), SetCsvField(nodeStateText(state.get()), field, value));
    Vistrel1.setState(state.get());
}

// Starts a batch edit: keeps the State node plus two copies of its view, viewRead_ to compare
// against and viewEdit_ for the caller to change. With no State node stateNode_ is left null, so a
// following CommitViewEdit also does nothing.
bool TBrevantForm::BeginViewEdit() {
    stateNode_ = Vistrel1.State();
    if (!stateNode_)
        return false;
    viewRead_ = viewEdit_ = parseView(nodeStateText(stateNode_.get()));
    return true;
}

bool TBrevantForm::CommitViewEdit(bool render) {
    if (!stateNode_)
        return false;
    // A page beyond the document's count is pulled back to the last page: 12 in a 10-page document
    // becomes 10.
    const int pages = Vistrel1.pages();
    if (viewEdit_.page > pages)
        viewEdit_.page = pages;
    // The page box is refreshed before the change test, so it shows "3 of 10" even when the commit
    // writes nothing.
    ePageNum->setText(QString::number(viewEdit_.page) + " of " + QString::number(pages));
    const ViewFields& a = viewEdit_;
    const ViewFields& b = viewRead_;
    // x and y take no part in the comparison, so an edit that moves only the offset is not written
    // and returns false.
    if (a.page == b.page && a.zoom == b.zoom && a.memory == b.memory && a.quality == b.quality &&
        a.format == b.format)
        return false;
    // The line is rebuilt whole from viewEdit_, with the zoom turned back into a fraction: 150
    // percent goes out as 1.5.
    const QString text = QStringList{QString::number(a.x),
                                     QString::number(a.y),
                                     QString::number(a.page),
                                     extendedFloatText(a.zoom / 100),
                                     QString::number(a.memory),
                                     QString::number(a.quality),
                                     QString::number(a.format)}
                             .join(u',');
    setNodeStateText(stateNode_.get(), text);
    Vistrel1.setState(stateNode_.get());
    // The zoom box is filled when it is empty, and otherwise only when this commit renders a
    // changed zoom.
    if (eZOOM->text().isEmpty() || (render && a.zoom != b.zoom))
        eZOOM->setText(zoomBoxText(a.zoom));
    // Without render the new view is stored but the result is false; true means the view was both
    // stored and rendered.
    if (!render)
        return false;
    // RenderView reads the State node just written, so it sees the committed view.
    RenderView(true);
    return true;
}

int TBrevantForm::GetPage() {
    return readView().page;
}

double TBrevantForm::GetZoomPercent() {
    return readView().zoom;
}

int TBrevantForm::GetMemoryUsage() {
    return readView().memory;
}

int TBrevantForm::GetQuality() {
    return readView().quality;
}

int TBrevantForm::GetDeviceFormat() {
    return readView().format;
}

// Clamps to the page count first, so page 99 of 10 lands on 10; a request for the current page or
// for a page below 1 is ignored.
void TBrevantForm::SetPage(int page) {
    page = std::min<int>(page, Vistrel1.pages());
    if (page == GetPage() || page <= 0)
        return;
    // RecordView runs while the State node still holds the old page.
    RecordView(true);
    // Only the stored page changes; the caller renders.
    putViewField(3, QString::number(page));
}

// Takes a percent but compares and stores the fraction: 250 becomes 2.5. NaN fails the positive
// test, anything above 600 percent is ignored, and so is the current zoom.
void TBrevantForm::SetZoomPercent(double zoom) {
    const double fraction = zoom / 100;
    if (fraction == readView().zoom / 100 || !(fraction > 0) || fraction > 6)
        return;
    RecordView(true);
    putViewField(4, extendedFloatText(fraction));
}

void TBrevantForm::SetQuality(int quality) {
    // Only values 0 to 5 that differ from the stored one are written; nothing renders here.
    if (quality != GetQuality() && quality >= 0 && quality <= 5)
        putViewField(6, QString::number(quality));
}

void TBrevantForm::SetMemoryUsage(int memory) {
    // Values 0 to 4 that differ from the stored one are written; nothing renders here.
    if (memory != GetMemoryUsage() && memory >= 0 && memory <= 4)
        putViewField(5, QString::number(memory));
}

// Unlike the other setters this one renders at once, then checks the preview menu item and tool
// button for any format above 0 and lets the clarity box follow the button.
void TBrevantForm::SetDeviceFormat(int format) {
    if (format == GetDeviceFormat())
        return;
    putViewField(7, QString::number(format));
    RenderView(true);
    PreviewPageIn1->setChecked(format > 0);
    tbPreviewPages->setChecked(format > 0);
    cbClarity->setEnabled(tbPreviewPages->isChecked());
}

// Changes only the zoom in a batch edit and commits with rendering; with no State node nothing
// happens.
void TBrevantForm::commitZoom(double percent) {
    if (!BeginViewEdit())
        return;
    viewEdit_.zoom = percent;
    CommitViewEdit(true);
}

// The offset waits for the next render that passes RenderView's change test and succeeds in the
// engine; that render scrolls to it and clears the flag.
void TBrevantForm::setPendingOffset(int x, int y) {
    pendingX_ = x;
    pendingY_ = y;
    pendingOffset_ = true;
}

// Renders the stored view when it differs from lastRendered_, then brings the scroll view, status
// bar and commands in line with it; showErrors false turns a failed render into a silent return.
void TBrevantForm::RenderView(bool showErrors) {
    // Does nothing while the engine is unavailable or while a caller batches several field changes
    // with suppressRender_ set.
    if (!engineAvailable_ || suppressRender_)
        return;
    // Made before the change test, so even a skipped render resets the progress display on the way
    // out.
    RenderRoad road(*this);
    const ViewFields view = readView();
    // lastRendered_ keeps the zoom as a fraction, so the percent is converted before comparing.
    const double zoom = view.zoom / 100;
    const RenderedView& last = lastRendered_;
    // Offsets are not compared: a view that differs only in x or y is not rendered again.
    if (view.page == last.page && view.format == last.format && view.memory == last.memory &&
        view.quality == last.quality && zoom == last.zoom)
        return;
    frScroll1->annotations().HideAnnotationControls();
    if (Vistrel1.render() != win::S_OK) {
        if (!showErrors)
            return;
        showError(QStringLiteral("Page cannot be rendered at selected zoom level."));
        // With nothing rendered yet there is no good view to return to, so the document UI is
        // reset instead.
        if (lastRendered_.page == 0) {
            ResetDocumentUI();
            return;
        }
        // Back to the last good view, rendered without a second message.
        suppressRender_ = true;
        // A copy, taken before lastRendered_ is changed below.
        const RenderedView good = lastRendered_;
        putViewField(3, QString::number(good.page));
        putViewField(4, extendedFloatText(good.zoom));
        putViewField(7, QString::number(good.format));
        putViewField(5, QString::number(good.memory));
        putViewField(6, QString::number(good.quality));
        suppressRender_ = false;
        Vistrel1changePage(good.page);
        Vistrel1changeZoom(good.zoom);
        // A zoom of -1 makes the change test at the top fail, so the nested call really renders
        // the restored view. It passes showErrors false, so if that render fails too it returns
        // without a second message or another retry.
        lastRendered_.zoom = -1;
        RenderView(false);
        return;
    }
    if (!frScroll1->PageVisible())
        frScroll1->SetPageVisible(true);
    lPageCut->setVisible(Vistrel1.pageCut());
    // Negative sizes from the engine count as 0, so 320 by -1 becomes 320 by 0.
    palmPageSize_ = QSize(std::max<win::LONG>(Vistrel1.width(), 0),
                          std::max<win::LONG>(Vistrel1.height(), 0));
    // The device preview's paint box is resized only when that form has been made.
    if (fPalm.made())
        fPalm->PaintBox1->resize(palmPageSize_);
    frScroll1->Layout();
    RebuildLinkRegion();
    // A pending offset is used by this render once and then dropped.
    if (pendingOffset_) {
        pendingOffset_ = false;
        frScroll1->ScrollToPoint(pendingX_, pendingY_);
    }
    frScroll1->Invalidate();
    frScroll1->annotations().ShowPageAnnotations(view.page);
    const int pages = Vistrel1.pages();
    // With page 1 of 10, First and Previous are disabled and Next and Last enabled; on a one-page
    // document all four and Go To are disabled.
    for (QAction* action : {FirstPage1, PrevPage1})
        action->setEnabled(view.page > 1);
    for (QAction* action : {NextPage1, LastPage1})
        action->setEnabled(view.page < pages);
    GoToPage1->setEnabled(pages > 1);
    // When the current history slot holds a view the index moves on, wrapping: with 10 slots, slot
    // 9 is followed by slot 0.
    if (viewHistory_[size_t(viewIndex_)].valid)
        viewIndex_ = (viewIndex_ + 1) % int(viewHistory_.size());
    updateViewActions();
    PreviewPageIn1->setChecked(view.format > 0);
    tbPreviewPages->setChecked(view.format > 0);
    cbClarity->setEnabled(tbPreviewPages->isChecked());
    // Stored only after a successful render, so the failure path above can return to it.
    lastRendered_ = {view.page, zoom, view.format, view.memory, view.quality};
    // The change notifications run last, once lastRendered_ already matches the view.
    Vistrel1changePage(view.page);
    Vistrel1changeZoom(zoom);
}

// Rebuilds linkRegion_ as the union of the rectangles under the engine's LINKS node, after
// refreshing the annotations.
void TBrevantForm::RebuildLinkRegion() {
    RefreshAnnotations();
    links_ = Vistrel1.root(QStringLiteral("LINKS"));
    QRegion region;
    if (links_) {
        const win::LONG count = nodeKids(links_.get());
        // Children are numbered from 1 to the count; a child that cannot be fetched is skipped.
        for (win::LONG i = 1; i <= count; ++i) {
            win::ComPtr<ITreeNode> link = nodeKid(links_.get(), i);
            if (!link)
                continue;
            const QString text = nodeLinkText(link.get());
            // Fields 1 to 4 of a link's text are two corners; normalized() makes their order
            // irrelevant, so corners (50,40) and (10,20) give the same rectangle as (10,20) and
            // (50,40).
            const QPoint a(GetCsvInt(text, 1), GetCsvInt(text, 2));
            const QPoint b(GetCsvInt(text, 3), GetCsvInt(text, 4));
            region += QRect(a, b).normalized();
        }
    }
    // Without a LINKS node the region ends up empty.
    linkRegion_ = region;
}

// Keeps the tool button and the stored setting in line with the menu item, picks one of two
// quality values, and sets memory to 4, the top of SetMemoryUsage's range.
void TBrevantForm::DisplayGraphics1Click() {
    const bool checked = DisplayGraphics1->isChecked();
    tbDisplayGraphics->setChecked(checked);
    writeSetting(settings::kDisplayGraphics, checked);
    // The two setters only change fields; the single render comes afterwards, and only when the
    // engine has a file name.
    suppressRender_ = true;
    SetQuality(checked ? 4 : 5);
    SetMemoryUsage(4);
    suppressRender_ = false;
    if (!Vistrel1.filename().isEmpty())
        RenderView(true);
}

}  // namespace brevant
