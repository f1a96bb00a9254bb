// The navigation trees: the document's outline (TOC, read-only), the user's
// bookmarks ("BookMarks") and the pages chosen for the device ("ForPalm").
// Entries are loaded lazily from the engine's tree nodes; choosing one puts
// its node as the engine's State. A changed tree is handed back to the
// engine when the document is left.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>

#include "viewer/app/csv_fields.h"
#include "viewer/app/engine_error.h"
#include "viewer/app/main_form.h"
#include "viewer/app/posted_messages.h"
#include "viewer/app/tree_node_data.h"
#include "viewer/components/message_service.h"

namespace brevant {
namespace {

// Shown at most once while bookmarkWarningGiven_ is false, and only when the bookmarks tab is the
// current page; see CheckBookmarksAllowed.
constexpr const char* kBookmarkWarning =
    "Security settings on this file do not allow saving of bookmarks. All bookmarks will be lost "
    "when the file is closed.";
// One reason serves two checks in treeStoreFailure: a name that is missing or is no regular file,
// and a file whose size differs from documentLength_.
constexpr const char* kChangedFile = "the file was changed by another program";
// Less free space than this on the file's disk makes a failed store a full
// disk's.
constexpr qint64 kFullDiskBytes = 1 << 20;

// Whether the document's security settings forbid changing it (and with it
// storing trees) to the password that opened it.
bool modificationForbidden(const QString& securityInfo) {
    // Both fields must match exactly, "1" in field 1 and "0" in field 5; any other text in either
    // field means changes are allowed.
    return GetCsvField(securityInfo, 1) == u"1" && GetCsvField(securityInfo, 5) == u"0";
}

// Lets a tree's selection change only while the main window allows it; a
// change that is let through may select the new current item.
class LockedSelection : public QItemSelectionModel {
public:
    // allow_ is asked once for each attempt to move the current item elsewhere; in bindTrees it
    // consumes allowSelection_ by exchange, so one grant lets exactly one change through.
    LockedSelection(QAbstractItemModel* model, QObject* parent, std::function<bool()> allow)
        : QItemSelectionModel(model, parent), allow_(std::move(allow)) {}

    // Setting the index that is already current never asks allow_, so it never uses up a grant.
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (index != currentIndex() && !allow_())
            return;
        // The base call selects through select(), which must let that through; keeping the outer
        // value restores the flag correctly if the calls nest.
        const bool outer = std::exchange(changing_, true);
        QItemSelectionModel::setCurrentIndex(index, command);
        changing_ = outer;
    }
    // Outside setCurrentIndex only a selection made of the current index alone passes; an empty
    // selection, or one holding any other index, is dropped.
    void select(const QItemSelection& selection, SelectionFlags command) override {
        if (!changing_ && !onlyCurrent(selection))
            return;
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

private:
    // Every index of the selection must equal the current index; an empty selection counts as
    // false.
    bool onlyCurrent(const QItemSelection& selection) const {
        const QModelIndexList indexes = selection.indexes();
        if (indexes.isEmpty())
            return false;
        for (const QModelIndex& index : indexes) {
            if (index != currentIndex())
                return false;
        }
        return true;
    }

    // Asked before the current item changes; returning false leaves the current item and the
    // selection as they are.
    std::function<bool()> allow_;
    // True only while the base setCurrentIndex runs.
    bool changing_ = false;
};

// The tree item of a model index of the tree's own model.
QTreeWidgetItem* itemOf(QTreeWidget* tree, const QModelIndex& index) {
    // Walks up to the root first, then back down by rows; for example, row 2 under top-level row 0
    // gives tree->topLevelItem(0)->child(2).
    if (!index.isValid())
        return nullptr;
    QTreeWidgetItem* parent = itemOf(tree, index.parent());
    return parent ? parent->child(index.row()) : tree->topLevelItem(index.row());
}

// Hands the text of a finished label edit to the window, which decides
// what the item is called.
class EditedDelegate : public QStyledItemDelegate {
public:
    // The tree becomes the delegate's parent, so the tree owns it.
    EditedDelegate(QTreeWidget* tree, std::function<void(QTreeWidgetItem*, QString)> edited)
        : QStyledItemDelegate(tree), tree_(tree), edited_(std::move(edited)) {}

    // Nothing is written to the model here; the callback sets the label itself, so a callback that
    // returns early leaves the old text in place.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = itemOf(tree_, index);
        if (line && item)
            edited_(item, line->text());
    }

private:
    // The tree whose model the edited indexes belong to, used to turn an index back into its item.
    QTreeWidget* tree_;
    std::function<void(QTreeWidgetItem*, QString)> edited_;
};

// The items on the level of item (its siblings and itself).
QList<QTreeWidgetItem*> levelOf(QTreeWidgetItem* item) {
    // An item with neither a parent nor a tree gives an empty list.
    QList<QTreeWidgetItem*> level;
    if (QTreeWidgetItem* parent = item->parent()) {
        for (int i = 0; i < parent->childCount(); ++i)
            level << parent->child(i);
    } else if (QTreeWidget* tree = item->treeWidget()) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            level << tree->topLevelItem(i);
    }
    return level;
}

// text with "*" appended while another item on item's level is called so.
QString uniqueOnLevel(QTreeWidgetItem* item, QString text) {
    // The scan starts over after each added "*", since the longer name may clash with another
    // sibling; for siblings "A" and "A*", a new "A" becomes "A*" and then "A**".
    const QList<QTreeWidgetItem*> level = levelOf(item);
    for (bool taken = true; taken;) {
        taken = false;
        for (QTreeWidgetItem* other : level) {
            if (other != item && other->text(0) == text) {
                text += u'*';
                taken = true;
                break;
            }
        }
    }
    return text;
}

// Depth-first search that stops at the first item whose record is not saved; placeholders carry no
// record and are skipped.
bool anyUnsaved(QTreeWidgetItem* item) {
    if (const TreeNodeData* data = TBrevantForm::itemData(item); data && !data->saved)
        return true;
    for (int i = 0; i < item->childCount(); ++i) {
        if (anyUnsaved(item->child(i)))
            return true;
    }
    return false;
}

// Marks the whole subtree, placeholders excepted, as matching what the engine holds.
void markSaved(QTreeWidgetItem* item) {
    if (TreeNodeData* data = TBrevantForm::itemData(item))
        data->saved = true;
    for (int i = 0; i < item->childCount(); ++i)
        markSaved(item->child(i));
}

// A placeholder child: kids not loaded yet.
void addPlaceholder(QTreeWidgetItem* parent, const QString& text) {
    // A plain item of the default type, so itemData returns null for it; that null is what
    // tvTOCExpanding and BuildNode test for, not the text.
    auto* placeholder = new QTreeWidgetItem(parent);
    placeholder->setText(0, text);
}

}  // namespace

// Each binding gets the root name that LoadTree and handBackRoot pass to the engine, paired with
// its widget by position in the list below.
void TBrevantForm::bindTrees() {
    const std::pair<const char16_t*, QTreeWidget*> trees[] = {
        {u"TOC", tvTOC}, {u"BookMarks", tvBookmarks}, {u"ForPalm", tvForPalm}};
    for (size_t i = 0; i < trees_.size(); ++i) {
        trees_[i].name = QString::fromUtf16(trees[i].first);
        trees_[i].tree = trees[i].second;
    }
    for (TreeBinding& binding : trees_) {
        QTreeWidget* tree = binding.tree;
        QItemSelectionModel* old = tree->selectionModel();
        // The permission is read and cleared in one step, so each grant of allowSelection_ covers
        // a single change of the current item.
        auto* locked = new LockedSelection(tree->model(), tree, [this] {
            return std::exchange(allowSelection_, false);
        });
        tree->setSelectionModel(locked);
        // The tree keeps its items' selected state from its selection
        // model's changes; the new model reports to it as the old did.
        connect(locked, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), tree,
                SLOT(_q_selectionChanged(QItemSelection, QItemSelection)));
        // Replacing a view's selection model leaves the old one alive, so it is deleted here.
        delete old;
        // Label edits start only through the editItem calls in bAddBMClick and bRenameBMClick.
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Mouse presses arrive at the viewport and keys at the tree itself, so the window filters
        // both.
        tree->viewport()->installEventFilter(this);
        tree->installEventFilter(this);
        // Every tree loads an item's kids on its first expansion, the outline as well as the
        // others.
        connect(tree, &QTreeWidget::itemExpanded, this,
                [this](QTreeWidgetItem* item) { tvTOCExpanding(item); });
    }
    // Only the device tree's label edits go through tvTOCEdited, which makes the name unique and
    // marks the record unsaved.
    tvForPalm->setItemDelegate(new EditedDelegate(
        tvForPalm, [this](QTreeWidgetItem* item, QString text) { tvTOCEdited(item, std::move(text)); }));
    // Showing a tab loads its tree once; see tabShown.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { tabShown(PageControl1->widget(index)); });

    // Each handler receives its button as the sender; a button is neither an action nor a tree, so
    // targetTree falls back to the current tab.
    for (QPushButton* button : {bAddBM, bAddPalm})
        connect(button, &QPushButton::clicked, this, [this, button] { bAddBMClick(button); });
    for (QPushButton* button : {bRenameBM, bRenamePalm})
        connect(button, &QPushButton::clicked, this, [this, button] { bRenameBMClick(button); });
    for (QPushButton* button : {bDelBM, bDelPalm})
        connect(button, &QPushButton::clicked, this, [this, button] { bDelBMClick(button); });
    for (QPushButton* button : {bDelAllBM, bDelAllPalm})
        connect(button, &QPushButton::clicked, this, [this, button] { DeleteAll1Click(button); });
    // Sent from the popup menu, so targetTree picks popupTree_, the tree that was right-clicked.
    connect(Add1, &QAction::triggered, this, [this] { bAddBMClick(Add1); });
    connect(Rename1, &QAction::triggered, this, [this] { bRenameBMClick(Rename1); });
    connect(Delete1, &QAction::triggered, this, [this] { bDelBMClick(Delete1); });
    connect(DeleteAll1, &QAction::triggered, this, [this] { DeleteAll1Click(DeleteAll1); });
    // popupTree_ is set only when a context menu is requested, so Open does nothing before any
    // menu has been shown.
    connect(Open1, &QAction::triggered, this, [this] {
        if (popupTree_)
            GoToTreeEntry(popupTree_->currentItem());
    });
    connect(Open2, &QAction::triggered, this, [this] {
        tvTOC->setFocus();
        GoToTreeEntry(tvTOC->currentItem());
    });
    for (QTreeWidget* tree : {tvTOC, tvBookmarks, tvForPalm}) {
        // The outline gets pmTOC and the other two trees get pmTree; the tree is remembered so the
        // popup's actions act on it.
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](QPoint at) {
            popupTree_ = tree;
            (tree == tvTOC ? pmTOC : pmTree)->popup(tree->viewport()->mapToGlobal(at));
        });
    }
}

// Only an item of type TreeItem::kType is a TreeItem, which makes the static_cast sound; the
// record returned lives inside the item and is destroyed with it.
TreeNodeData* TBrevantForm::itemData(QTreeWidgetItem* item) {
    return item && item->type() == TreeItem::kType ? &static_cast<TreeItem*>(item)->data
                                                    : nullptr;
}

// Returns null for a tree that is not one of the bound three.
TreeBinding* TBrevantForm::bindingOf(QTreeWidget* tree) {
    for (TreeBinding& binding : trees_) {
        if (binding.tree == tree)
            return &binding;
    }
    return nullptr;
}

// LoadTree does nothing for a tree already loaded; the Save As PDB item is visible only while the
// device tab is shown.
void TBrevantForm::tabShown(QWidget* tab) {
    if (tab == TabSheet3) {
        LoadTree(tocTree());
    } else if (tab == TabSheet1) {
        LoadTree(bookmarkTree());
        SaveasPDB1->setVisible(false);
        UpdateTreeButtons();
    } else if (tab == TabSheet2) {
        LoadTree(deviceTree());
        SaveasPDB1->setVisible(true);
        UpdateTreeButtons();
    }
}

// An index of -1 appends, so with 3 children the new item goes to row 3; outline items are never
// made editable.
QTreeWidgetItem* TBrevantForm::addTreeItem(TreeBinding& binding, QTreeWidgetItem* parent,
                                           int index, const win::ComPtr<ITreeNode>& node,
                                           bool saved) {
    auto* item = new TreeItem({node, saved});
    item->setText(0, nodeName(node.get()));
    if (binding.tree != tvTOC)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (parent) {
        parent->insertChild(index < 0 ? parent->childCount() : index, item);
    } else {
        binding.tree->insertTopLevelItem(index < 0 ? binding.tree->topLevelItemCount() : index,
                                         item);
    }
    return item;
}

// loaded is set only when the root has kids, so an empty or missing tree is asked for again on the
// next call; the engine's kids are numbered from 1.
void TBrevantForm::LoadTree(TreeBinding& binding) {
    if (!engineAvailable_ || binding.loaded)
        return;
    binding.root = Vistrel1.root(binding.name);
    const win::LONG count = binding.root ? nodeKids(binding.root.get()) : 0;
    if (count > 0) {
        binding.loaded = true;
        for (win::LONG i = 1; i <= count; ++i) {
            win::ComPtr<ITreeNode> kid = nodeKid(binding.root.get(), i);
            if (!kid)
                continue;
            QTreeWidgetItem* item = addTreeItem(binding, nullptr, -1, kid, true);
            // The placeholder makes the expand arrow appear before the kids are read.
            if (nodeKids(kid.get()) > 0)
                addPlaceholder(item, QStringLiteral("-"));
        }
    }
    // Each item holds its own node, so the root is not kept between loads.
    binding.root.reset();
}

void TBrevantForm::tvTOCExpanding(QTreeWidgetItem* item) {
    TreeNodeData* data = itemData(item);
    // Nothing happens once the first child carries a record, meaning the kids are already loaded,
    // or when the item has no children.
    if (!data || item->childCount() == 0 || itemData(item->child(0)))
        return;
    TreeBinding* binding = bindingOf(item->treeWidget());
    if (!binding)
        return;
    const win::ComPtr<ITreeNode> node = data->node;
    const win::LONG count = nodeKids(node.get());
    for (win::LONG i = 1; i <= count; ++i) {
        win::ComPtr<ITreeNode> kid = nodeKid(node.get(), i);
        if (!kid)
            continue;
        // The first kid takes the placeholder's place.
        if (i == 1)
            delete item->takeChild(0);
        // The first kid takes row 0 and the rest are appended after it.
        QTreeWidgetItem* child = addTreeItem(*binding, item, i == 1 ? 0 : -1, kid, true);
        if (nodeKids(kid.get()) > 0)
            addPlaceholder(child, QStringLiteral("0"));
    }
    // Tells BuildNode to empty the node's kids before rebuilding them from the view.
    if (count > 0)
        itemData(item)->kidsLoaded = true;
}

// A nonzero tag marks a change that no record's saved flag can show, such as a deletion or a
// pending database-only hand-back, or forces a store.
bool TBrevantForm::treeChanged(const TreeBinding& binding) const {
    if (binding.tag != 0)
        return true;
    for (int i = 0; i < binding.tree->topLevelItemCount(); ++i) {
        if (anyUnsaved(binding.tree->topLevelItem(i)))
            return true;
    }
    return false;
}

// The clear runs with change events suppressed; the outer value is restored afterwards, so nested
// calls stay suppressed.
void TBrevantForm::clearTree(TreeBinding& binding) {
    const bool outer = std::exchange(changeEventsSuppressed_, true);
    binding.tree->clear();
    changeEventsSuppressed_ = outer;
}

// A tree that could not be saved stays loaded and keeps its tag; on success, LoadTree will read it
// from the document again.
bool TBrevantForm::ReleaseTree(TreeBinding& binding) {
    if (!SaveTree(binding))
        return false;
    clearTree(binding);
    binding.tag = 0;
    binding.loaded = false;
    if (&binding == &deviceTree())
        FileSave1->setEnabled(false);
    return true;
}

// The wait cursor, and a small wait window while the main window is hidden,
// for as long as a tree is handed back.
void TBrevantForm::runTreeHandBack(const std::function<void()>& work) {
    // The destructor restores the cursor even if work throws; afterwards the member unique_ptr
    // closes the wait window.
    struct Road {
        std::unique_ptr<QWidget> wait;
        explicit Road(QWidget* window) {
            // A hidden main window would give no feedback, so a separate frameless dialog is shown
            // instead.
            if (!window->isVisible()) {
                wait = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
                wait->setObjectName(QStringLiteral("fWait"));
                wait->resize(200, 60);
                wait->show();
            }
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        ~Road() { QApplication::restoreOverrideCursor(); }
        Road(const Road&) = delete;
        Road& operator=(const Road&) = delete;
    } road(this);
    work();
}

bool TBrevantForm::SaveTree(TreeBinding& binding) {
    // The outline is read-only: it never counts as changed and is never
    // put back.
    if (&binding == &tocTree())
        return true;
    // The device tree has its own path through SavePalmTree.
    if (&binding == &deviceTree())
        return SavePalmTree(binding);
    // A tag of -1 always goes to the engine, even for a tree with no unsaved records.
    if (binding.tag != -1 && !treeChanged(binding))
        return true;
    // The root that handBackRoot returns is not needed here.
    runTreeHandBack([&] { handBackRoot(binding); });
    // After a refused hand-back the tree keeps its tag and unsaved flags, so a later save tries
    // again.
    if (!handBackAccepted())
        return false;
    endHandBack(binding);
    return true;
}

// The engine's current State becomes the new root; it is renamed and given a rebuilt node for each
// top-level item. documentLength_ follows the successful write, so treeStoreFailure compares
// against the file as this window left it.
win::ComPtr<ITreeNode> TBrevantForm::handBackRoot(TreeBinding& binding) {
    win::ComPtr<ITreeNode> root = Vistrel1.State();
    setNodeName(root.get(), binding.name);
    for (int i = 0; i < binding.tree->topLevelItemCount(); ++i)
        BuildNode(root.get(), binding.tree->topLevelItem(i));
    // A Save As PDB only writes the database.
    treeStoreFailed_ = false;
    if (binding.tag != -1) {
        treeStoreFailed_ = Vistrel1.setRoot(binding.name, root.get()) != win::S_OK;
        if (!treeStoreFailed_)
            documentLength_ = QFileInfo(Vistrel1.filename()).size();
    }
    return root;
}

// Once the user has chosen to close despite losing the trees, closeDespiteLoss_ stays set and
// every later failure passes without asking again.
bool TBrevantForm::handBackAccepted() {
    // A tree the engine did not store stays in the window, unless the
    // document closes and the user chose to lose it.
    if (!treeStoreFailed_ || closeDespiteLoss_)
        return true;
    if (!closing_)
        return false;
    // Without a document there is no file to tell of.
    if (Vistrel1.filename().isEmpty())
        return true;
    // The "\r" is the line break used in the message text.
    const QString text = "The bookmarks and device pages could not be saved into " +
                         QFileInfo(Vistrel1.filename()).fileName() + ": " + treeStoreFailure() +
                         ".\rClose anyway? They will be lost.";
    // The dialog's default answer is No, so dismissing it keeps the window open.
    if (askWarning(text, MessageButtons::YesNo, MessageAnswer::No) != MessageAnswer::Yes)
        return false;
    closeDespiteLoss_ = true;
    return true;
}

// The first check that matches gives the reason; for a writable file of 5000 bytes when
// documentLength_ is 4800, the reason is that the file was changed.
QString TBrevantForm::treeStoreFailure() {
    // In the order the engine meets them.
    if (modificationForbidden(Vistrel1.securityInfoInStr()))
        return QStringLiteral("the document's security settings do not allow changes");
    const QString file = Vistrel1.filename();
    const QFileInfo info(file);
    // Something else at the name (a FIFO's open for writing would wait for
    // a reader) is a changed file too.
    if (!info.exists() || !info.isFile())
        return QString::fromLatin1(kChangedFile);
    // Opening in append mode tests for write access without truncating the document.
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("the file is read-only");
    probe.close();
    if (info.size() != documentLength_)
        return QString::fromLatin1(kChangedFile);
    const QStorageInfo disk(info.absolutePath());
    // kFullDiskBytes is 1 << 20, that is 1048576 bytes; a disk whose free space cannot be read is
    // never reported as full.
    if (disk.isValid() && disk.bytesAvailable() < kFullDiskBytes)
        return QStringLiteral("the disk is full");
    return QStringLiteral("the file could not be written");
}

// A database-only hand-back leaves tag 1, so the tree still counts as changed and is stored in the
// document later; a real store clears the tag and marks every record saved.
void TBrevantForm::endHandBack(TreeBinding& binding) {
    if (binding.tag == -1) {
        binding.tag = 1;
        return;
    }
    binding.tag = 0;
    for (int i = 0; i < binding.tree->topLevelItemCount(); ++i)
        markSaved(binding.tree->topLevelItem(i));
}

// Children are built into the node before the node itself is added to parent, so the engine
// receives complete subtrees in view order, each named with its current label.
void TBrevantForm::BuildNode(ITreeNode* parent, QTreeWidgetItem* item) {
    TreeNodeData* data = itemData(item);
    if (!data)
        return;
    ITreeNode* node = data->node.get();
    // The node still holds the kids it was loaded with; the view's children
    // stand for them now.
    if (data->kidsLoaded)
        nodeRemoveKids(node);
    // A single placeholder child means the kids were never loaded, so the node keeps the kids it
    // had in the engine; kidsLoaded is false then, so they were not removed either.
    const bool realChildren =
        item->childCount() > 1 || (item->childCount() == 1 && itemData(item->child(0)));
    if (realChildren) {
        for (int i = 0; i < item->childCount(); ++i)
            BuildNode(node, item->child(i));
    }
    setNodeName(node, item->text(0));
    nodeAddKid(parent, node);
}

// The order is: an action sent from a popup uses the popup's tree, a tree sender uses itself, and
// otherwise the bookmarks tab gives the bookmarks and any other tab gives the device tree.
TreeBinding& TBrevantForm::targetTree(QObject* sender) {
    if (qobject_cast<QAction*>(sender) && popupTree_) {
        if (TreeBinding* binding = bindingOf(popupTree_))
            return *binding;
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(sender)) {
        if (TreeBinding* binding = bindingOf(tree))
            return *binding;
    }
    return PageControl1->currentWidget() == TabSheet1 ? bookmarkTree() : deviceTree();
}

// Returns true when changes are forbidden; the callers ignore the result and go on in either case.
bool TBrevantForm::CheckBookmarksAllowed() {
    const bool forbidden = modificationForbidden(Vistrel1.securityInfoInStr());
    if (forbidden && PageControl1->currentWidget() == TabSheet1 && !bookmarkWarningGiven_) {
        showWarning(QString::fromLatin1(kBookmarkWarning));
        bookmarkWarningGiven_ = true;
    }
    return forbidden;
}

// Without a document, nothing is added. The engine's current State becomes the new node, with the
// scroll offset in fields 1 and 2 and, for the device tree, deviceFormat_ in field 7; the record
// starts unsaved.
void TBrevantForm::bAddBMClick(QObject* sender) {
    CheckBookmarksAllowed();
    if (Vistrel1.filename().isEmpty())
        return;
    TreeBinding& binding = targetTree(sender);
    binding.tree->setFocus();
    win::ComPtr<ITreeNode> node = Vistrel1.State();
    const QPoint offset = frScroll1->GetOffset();
    QString text = nodeStateText(node.get());
    text = SetCsvField(text, 1, QString::number(offset.x()));
    text = SetCsvField(text, 2, QString::number(offset.y()));
    if (&binding == &deviceTree()) {
        text = SetCsvField(text, 7, QString::number(deviceFormat_));
        deviceChoiceChanged_ = true;
    }
    setNodeStateText(node.get(), text);
    QTreeWidgetItem* item = addTreeItem(binding, nullptr, -1, node, false);
    // The item is already on its level, so uniqueOnLevel compares it against its siblings and
    // skips the item itself.
    item->setText(0, uniqueOnLevel(item, item->text(0)));
    UpdateTreeButtons();
    // The grant lets setCurrentItem pass the LockedSelection; editItem then opens the label for
    // typing.
    allowSelection_ = true;
    binding.tree->setCurrentItem(item);
    binding.tree->editItem(item);
}

void TBrevantForm::bRenameBMClick(QObject* sender) {
    CheckBookmarksAllowed();
    TreeBinding& binding = targetTree(sender);
    if (QTreeWidgetItem* item = binding.tree->currentItem())
        binding.tree->editItem(item);
}

// Uniqueness is applied before the comparison: typing "A" next to a sibling "A" gives "A*", and if
// the item is already called "A*", nothing changes.
void TBrevantForm::tvTOCEdited(QTreeWidgetItem* item, QString text) {
    TreeNodeData* data = itemData(item);
    text = uniqueOnLevel(item, text);
    if (!data || text == item->text(0))
        return;
    item->setText(0, text);
    setNodeName(data->node.get(), text);
    data->saved = false;
    if (item->treeWidget() == tvForPalm)
        deviceChoiceChanged_ = true;
    UpdateTreeButtons();
}

void TBrevantForm::bDelBMClick(QObject* sender) {
    CheckBookmarksAllowed();
    TreeBinding& binding = targetTree(sender);
    if (QTreeWidgetItem* item = binding.tree->currentItem()) {
        // The item owns its record and its children: all go with it.
        delete item;
        // The deleted records take their unsaved flags with them, so the tag alone records the
        // change.
        binding.tag = 1;
        if (&binding == &deviceTree())
            deviceChoiceChanged_ = binding.tree->topLevelItemCount() > 0;
    }
    UpdateTreeButtons();
}

void TBrevantForm::DeleteAll1Click(QObject* sender) {
    CheckBookmarksAllowed();
    TreeBinding& binding = targetTree(sender);
    // The question defaults to Yes, and an empty tree is never asked about.
    if (binding.tree->topLevelItemCount() > 0 &&
        askWarning(QStringLiteral("Do you want to delete all records?"), MessageButtons::YesNo,
                   MessageAnswer::Yes) == MessageAnswer::Yes) {
        clearTree(binding);
        binding.tag = 1;
        if (&binding == &deviceTree())
            deviceChoiceChanged_ = false;
    }
    UpdateTreeButtons();
}

void TBrevantForm::GoToTreeEntry(QTreeWidgetItem* item) {
    // The view is recorded before checking the item, so even a placeholder or a null item records
    // it.
    RecordView(true);
    TreeNodeData* data = itemData(item);
    if (!data)
        return;
    const win::ComPtr<ITreeNode> node = data->node;
    QPoint target;
    {
        // Rendering stays suppressed for the whole block and resumes before RenderView.
        const RenderSuppression suppressed(suppressRender_);
        // Cleared before setState, so an offset set while the state changes is told apart from a
        // stale one.
        pendingOffset_ = false;
        // The engine refuses some nodes (annotations, outline entries
        // without a destination): the view then stays as it stands.
        try {
            Vistrel1.setState(node.get());
        } catch (const EngineError&) {
        }
        // The offset is read from the state the engine ended up with, which is the previous one
        // when the node was refused.
        const QString text = nodeStateText(Vistrel1.State().get());
        target = pendingOffset_ ? QPoint(pendingX_, pendingY_)
                                : QPoint(GetCsvInt(text, 1), GetCsvInt(text, 2));
        if (!GetCsvField(text, 7).isEmpty()) {
            const int format = GetCsvInt(text, 7);
            // Format 4 maps to entry 0, 16 to 1 and 17 to 2; any other value leaves the combo box
            // unchanged, but Standard1Click still runs.
            const int index = format == 4 ? 0 : format == 16 ? 1 : format == 17 ? 2 : -1;
            if (index >= 0)
                cbClarity->setCurrentIndex(index);
            Standard1Click(cbClarity);
        }
        // A zoom that is not positive falls back to the last rendered one; a zoom of 1.5 gives 150
        // percent.
        if (!(GetZoomPercent() > 0))
            SetZoomPercent(lastRendered_.zoom * 100);
    }
    RenderView(true);
    // The stored y is converted relative to the page top, using the engine's height.
    ScrollTo(target.x(), fromPageTop(target.y(), Vistrel1.height()));
}

void TBrevantForm::treeMousePress(QTreeWidget* tree, QMouseEvent* event) {
    // New entries always go to the top level: the popup's Add item never
    // offers adding below the selection.
    Add1->setText(QStringLiteral("Add "));
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* item = tree->itemAt(at);
    // The expand button beside an item is not the item.
    if (!item || at.x() < tree->visualItemRect(item).left())
        return;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    // The first click selects the item and the next left click on it opens it; a right click only
    // selects. The posted message withdraws the grant once the queued events have run.
    if (!item->isSelected() || button == Qt::RightButton) {
        allowSelection_ = true;
        tree->setCurrentItem(item);
        postMessage(this, kEndSelectionPermissionMessage);
    } else {
        GoToTreeEntry(item);
    }
}

// Enter opens the current item, "." deletes from the bookmark or device tree, and "t" reloads.
// Afterwards the next change of the current item is let through until the posted message revokes
// it.
void TBrevantForm::treeKeyPress(QTreeWidget* tree, QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        GoToTreeEntry(tree->currentItem());
    } else if (event->text() == u"." && tree != tvTOC) {
        bDelBMClick(tree);
    } else if (event->text() == u"t") {
        // The outline and the bookmarks are read again from the document;
        // the tab shown shows its tree again at once, buttons and all.
        ReleaseTree(tocTree());
        ReleaseTree(bookmarkTree());
        LoadTree(tocTree());
        tabShown(PageControl1->currentWidget());
    }
    allowSelection_ = true;
    postMessage(this, kEndSelectionPermissionMessage);
}

bool TBrevantForm::event(QEvent* event) {
    // The message is consumed here and revokes any grant that has not been used.
    if (postedMessage(event) == kEndSelectionPermissionMessage) {
        allowSelection_ = false;
        return true;
    }
    return QMainWindow::event(event);
}

}  // namespace brevant
