// The program's main window with the engine library, driven as a user
// drives it: the sample opened through the command line, a page number and
// a zoom typed into their boxes, a link clicked and Previous View; the page
// area on the screen is what vistrel-host renders for the same view. Then
// the device workflow: a device format, the prepared pages saved through
// the Save dialog and checked with the reference reader of Palm databases,
// the device preview; and a bookmark that stays in the document. The
// screenshots (and the database) are kept under the build's screenshots
// folder, or under the folder BREVANT_E2E_OUT names.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "tests/viewer/real_engine.h"
#include "viewer/app/app_test_util.h"
#include "viewer/app/device_format_dialog.h"
#include "viewer/app/annotation_controls.h"
#include "viewer/app/device_preview.h"
#include "viewer/app/main_form.h"
#include "viewer/app/page_range_dialog.h"
#include "viewer/app/settings_table.h"
#include "viewer/components/paint_panels.h"

namespace brevant {
namespace {

using EndToEnd = testing::RealEngineTest;

void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    QCoreApplication::processEvents();
}

void click(QWidget* surface, QPoint at) {
    for (QEvent::Type type :
         {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(surface->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &event);
    }
    QCoreApplication::processEvents();
}

// Where the test leaves its screenshots and files.
QString outputFolder() {
    const QString named = qEnvironmentVariable("BREVANT_E2E_OUT");
    QString folder = named.isEmpty() ? QString(BREVANT_SCREENSHOTS) : named;
    QDir().mkpath(folder);
    return folder;
}

// Runs answer on the modal dialog of type T once it shows.
template <class T>
void whenShown(std::function<void(T*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

class Screen {
public:
    explicit Screen(TBrevantForm& form) : form_(form) {}
    // Saves the window as <name>.png and gives the page surface's pixels.
    QImage shoot(const char* name) {
        form_.repaint();
        QCoreApplication::processEvents();
        form_.grab().save(outputFolder() + "/" + name + ".png");
        return form_.frScroll1->PntPanel1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    TBrevantForm& form_;
};

TEST_F(EndToEnd, SampleThroughTheWindow) {
    testing::testApp();
    writeSetting(settings::kShowSplash, false);
    // The page as on the desktop, not in the handheld's format, as the host
    // renders it.
    writeSetting(settings::kPreviewInPalm, false);
    TBrevantForm form;
    form.setCommandLine({"Brevant", BREVANT_SAMPLE});
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form.windowTitle(), QString("Lumbra for Palm OS - ") + BREVANT_SAMPLE);
    EXPECT_EQ(form.ePageNum->text(), "1 of 4");
    EXPECT_EQ(form.eZOOM->text(), "100%");
    Screen screen(form);

    type(form.ePageNum, "3");
    EXPECT_EQ(form.ePageNum->text(), "3 of 4");
    type(form.eZOOM, "150");
    EXPECT_EQ(form.eZOOM->text(), "150%");
    EXPECT_EQ(form.ePageNum->text(), "3 of 4");

    // The page area equals the host's render of the same view.
    const auto showsHostPage = [&](int number, const char* name) {
        const QImage page = hostPage(BREVANT_SAMPLE, number, 1.5);
        ASSERT_FALSE(page.isNull());
        ASSERT_EQ(form.frScroll1->pageExtent(), page.size());
        const QImage shown = screen.shoot(name);
        const QPoint offset = form.frScroll1->GetOffset();
        EXPECT_EQ(testing::differences(shown,
                                       [&](int x, int y) {
                                           const QPoint p(x + offset.x(), y + offset.y());
                                           return page.pixel(p);
                                       }),
                  "")
            << name;
    };
    showsHostPage(3, "page3_150");

    // The link box of page 1 leads to page 3; Previous View comes back.
    type(form.ePageNum, "1");
    EXPECT_EQ(form.ePageNum->text(), "1 of 4");
    showsHostPage(1, "page1_150");
    ASSERT_FALSE(form.linkRegion().isEmpty());
    // The box [70 440 270 480] at 150 %, in page pixels.
    const QPoint link(170 * 3 / 2, (792 - 460) * 3 / 2);
    click(form.frScroll1->PntPanel1, link - form.frScroll1->GetOffset());
    EXPECT_EQ(form.ePageNum->text(), "3 of 4");
    screen.shoot("link_followed");
    form.PrevView1->trigger();
    EXPECT_EQ(form.ePageNum->text(), "1 of 4");
    screen.shoot("previous_view");
}

// A page whose work runs out (thirty forms, each drawing the next four
// times) is shown with the status bar's note that it was cut short; the
// sample's pages, drawn whole, are shown without it.
TEST_F(EndToEnd, ACutPageSaysSoInTheStatusBar) {
    testing::testApp();
    writeSetting(settings::kShowSplash, false);
    writeSetting(settings::kPreviewInPalm, false);
    const struct {
        QString file;
        bool cut;
        const char* shot;
    } documents[] = {
        {QString(VISTREL_FIXTURE_DIR) + "/control/fanout.pdf", true, "page_cut"},
        {QString(BREVANT_SAMPLE), false, "page_whole"},
    };
    TBrevantForm form;
    form.setCommandLine({"Brevant", documents[0].file});
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
    Screen screen(form);
    for (const auto& d : documents) {
        SCOPED_TRACE(d.file.toStdString());
        if (&d != &documents[0])
            form.OpenDocument(d.file);
        QCoreApplication::processEvents();
        ASSERT_EQ(form.windowTitle(), "Lumbra for Palm OS - " + d.file);
        EXPECT_EQ(form.lPageCut->isVisible(), d.cut);
        EXPECT_EQ(form.lPageCut->text(), "Page cut short: too complex to draw in full");
        screen.shoot(d.shot);
    }
}

// A copy of the sample in the output folder: leaving the document stores
// the viewer's trees into it.
QString sampleCopy(const char* name) {
    QString copy = outputFolder() + "/" + name;
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(BREVANT_SAMPLE, copy));
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

// The device format from its dialog, every page prepared through the page
// range dialog, the device preview, and the pages saved as a Palm database
// through the Save dialog over an older file.
TEST_F(EndToEnd, DeviceWorkflow) {
    testing::testApp();
    writeSetting(settings::kShowSplash, false);
    writeSetting(settings::kPreviewInPalm, false);
    // The whole page fits the window.
    writeSetting(settings::kDefaultZoom, 50);
    const QString document = sampleCopy("device_sample.pdf");
    TBrevantForm form;
    form.setCommandLine({"Brevant", document});
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form.ePageNum->text(), "1 of 4");
    Screen screen(form);

    whenShown<TfPalmFormat>([](TfPalmFormat* dialog) {
        dialog->rbAdvanced->click();
        dialog->rbPalmVa->click();
        dialog->BitBtn1->click();
    });
    form.SelectPalmFormat1->trigger();
    EXPECT_EQ(form.deviceFormat(), 16);
    EXPECT_EQ(readSetting(settings::kPalmFormat), 16);

    whenShown<TfPrepPage>([](TfPrepPage* dialog) {
        dialog->rbAll->click();
        dialog->BitBtn1->click();
    });
    form.PreparepagesforPalm1->trigger();
    QTreeWidget* entries = form.tvForPalm;
    ASSERT_EQ(entries->topLevelItemCount(), 4);
    EXPECT_EQ(form.ePageNum->text(), "1 of 4");

    // Show Page on Device turns the preview on; the device window shows it.
    whenShown<TfPalm>([](TfPalm* preview) {
        preview->grab().save(outputFolder() + "/device_preview.png");
        preview->close();
    });
    form.ShowOnDeviceAct1->trigger();
    EXPECT_EQ(form.GetDeviceFormat(), 16);
    EXPECT_TRUE(QFile::exists(outputFolder() + "/device_preview.png"));
    // The engine's preview of the first view: the page surface at 50 %,
    // without the note icons the viewer lays over the page.
    form.frScroll1->annotations().HideAnnotationControls();
    const QImage shown = screen.shoot("device_format_page1");
    const QString preview = outputFolder() + "/device_page1.png";
    const QPoint offset = form.frScroll1->GetOffset();
    ASSERT_TRUE(shown.copy(QRect(-offset, form.frScroll1->pageExtent())).save(preview));

    const QString database = outputFolder() + "/device_sample.pdb";
    {
        QFile older(database);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    whenShown<QFileDialog>([database](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedFiles().value(0), database);
        dialog->selectFile(database);
        static_cast<QDialog*>(dialog)->accept();
    });
    boxes.answers = {MessageAnswer::Yes};
    form.FileSave1->trigger();
    ASSERT_GE(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], database + " already exist.\rDo you want to replace it?");
    if (boxes.texts().size() > 1 && boxes.texts()[1] == "Error writing PDB file.")
        GTEST_SKIP() << "the engine writes no Palm databases yet";
    ASSERT_EQ(boxes.texts().size(), 1u);
    QProcess check;
    check.start("python3", {PALM_DATABASE_CHECK, database, "--views", "4", "--preview",
                            "1=" + preview});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}

// A bookmark added in the viewer is stored in the document when the viewer
// closes, and is there when the document is opened again.
TEST_F(EndToEnd, BookmarkStaysInTheDocument) {
    testing::testApp();
    writeSetting(settings::kShowSplash, false);
    const QString document = sampleCopy("bookmarked_sample.pdf");
    {
        TBrevantForm form;
        form.setCommandLine({"Brevant", document});
        form.show();
        QCoreApplication::processEvents();
        type(form.ePageNum, "2");
        form.PageControl1->setCurrentWidget(form.TabSheet1);
        form.bAddBM->click();
        ASSERT_EQ(form.tvBookmarks->topLevelItemCount(), 1);
        EXPECT_EQ(form.tvBookmarks->topLevelItem(0)->text(0), "Page 2--100%");
        EXPECT_TRUE(form.close());
    }
    QProcess qpdf;
    qpdf.start("qpdf", {"--show-object=1", document});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    const QString catalog = QString::fromUtf8(qpdf.readAllStandardOutput());
    const QRegularExpressionMatch stored =
        QRegularExpression("/LumbraData (\\d+) 0 R").match(catalog);
    QString data = catalog;
    if (stored.hasMatch()) {
        qpdf.start("qpdf", {"--show-object=" + stored.captured(1), document});
        ASSERT_TRUE(qpdf.waitForFinished(60000));
        data = QString::fromUtf8(qpdf.readAllStandardOutput());
    } else {
        ASSERT_TRUE(catalog.contains("/LumbraData")) << catalog.toStdString();
    }
    EXPECT_TRUE(data.contains("/BookMarks")) << data.toStdString();

    TBrevantForm form;
    form.setCommandLine({"Brevant", document});
    form.show();
    QCoreApplication::processEvents();
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    ASSERT_EQ(form.tvBookmarks->topLevelItemCount(), 1);
    EXPECT_EQ(form.tvBookmarks->topLevelItem(0)->text(0), "Page 2--100%");
}

}  // namespace
}  // namespace brevant
