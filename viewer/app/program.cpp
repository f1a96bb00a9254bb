#include "viewer/app/program.h"

#include <QDir>
#include <QEvent>
#include <QTimer>

#include "viewer/app/application.h"
#include "viewer/app/main_form.h"
#include "viewer/app/settings_table.h"

namespace brevant {
namespace {

// Settings the main form writes while its window first appears (the opened
// file's history among them) reach the store once the window has been
// painted, after the paint has gone to the screen; or a second after the
// show, when no paint came by then.
class HeldUntilPainted : public QObject {
public:
    explicit HeldUntilPainted(QWidget& form) : form_(form) {}

    void start() {
        holdSettingWrites();
        form_.installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { release(); });
    }

    void release() {
        if (!holding_)
            return;
        holding_ = false;
        form_.removeEventFilter(this);
        releaseSettingWrites();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint is not over yet: the release comes back through the loop.
        if (watched == &form_ && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { release(); });
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;
    QWidget& form_;
    bool holding_ = true;
};

}  // namespace

int runProgram(BrevantApplication& app) {
    app.setTitle(QStringLiteral("Lumbra for Palm OS"));
    app.setHelpFile(QDir(QCoreApplication::applicationDirPath()).filePath("lumbra.chm"));
    // The forms in the order of creation, the main form first; its creation
    // creates and connects the engine.
    TBrevantForm BrevantForm;
    if (!BrevantForm.engineAvailable())
        return 1;
    BrevantForm.setCommandLine(QCoreApplication::arguments());
    HeldUntilPainted settings(BrevantForm);
    // The loop shows the main form once it runs, so that a close that
    // comes while the window appears ends the loop too.
    QTimer::singleShot(0, &BrevantForm, [&BrevantForm, &settings] {
        settings.start();
        BrevantForm.show();
        // What the show posted (the page view's layout among it) is
        // delivered, in its order, before the window's first paint, so that
        // the first paint is the settled window.
        QCoreApplication::sendPostedEvents();
    });
    const int code = app.exec();
    runGuarded([&settings] { settings.release(); });
    return code;
}

}  // namespace brevant
