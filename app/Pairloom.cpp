// Program start-up: the home folder (root's own when run as root with another user's HOME),
// the program's identity, the application object, the program's questions on real dialogs (a
// single folder is chosen in the program's own folder picker), and the main window, which
// loads the options when it is made and saves them when it closes. When the environment names a
// file in PAIRLOOM_CONTROLS_REPORT, the places of the window's controls are written there each
// time the window is closed (ControlsReport), for the checks that run the program on a virtual
// display.
#include "engine/Questions.h"
#include "engine/ZYGlobals.h"
#include "platform/SpecialFolders.h"
#include "toolkit/ControlsReport.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ProgramIcons.h"
#include "ui/BrowseForFolderUnit.h"
#include "ui/MainUnit.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Qt ends the program with an abort when it finds no display; say so plainly instead.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// Writes the report of the window's controls when the window is about to close, as it is then.
class TReportAtClose : public QObject {
public:
    TReportAtClose(QWidget& window, std::string path)
        : QObject(&window)
        , FWindow(window)
        , FPath(std::move(path))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &FWindow && event->type() == QEvent::Close &&
            !WriteControlsReport(FWindow, FPath)) {
            std::fprintf(
                stderr, "The report of the controls could not be written to %s.\n", FPath.c_str());
        }
        return false;
    }

private:
    QWidget& FWindow;
    std::string FPath;
};

} // namespace

int main(int argc, char* argv[])
{
    if (!HasDisplay()) {
        std::fprintf(stderr,
            "Twinrake needs a graphical desktop: no display was found "
            "(DISPLAY and WAYLAND_DISPLAY are not set).\n");
        return 1;
    }
    // Before anything reads the home folder: as root with another user's HOME, root's own.
    const std::string homeNote = platform::UseOwnHomeAsAdministrator();
    if (!homeNote.empty()) {
        std::fprintf(stderr, "Twinrake: %s\n", homeNote.c_str());
    }
    QApplication app(argc, argv);
    InitProductGlobals();
    QApplication::setApplicationName(QString::fromStdString(ProductName));
    QApplication::setApplicationVersion(QString::fromStdString(ProductVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("pairloom"));
    QApplication::setWindowIcon(MainIcon());

    TPickerQuestions questions;
    InstallQuestions(&questions);
    int result = 0;
    {
        TMainForm mainForm;
        questions.SetMainWindow(&mainForm);
        if (const char* report = std::getenv("PAIRLOOM_CONTROLS_REPORT");
            report != nullptr && *report != '\0') {
            new TReportAtClose(mainForm, report);
        }
        mainForm.show();
        result = app.exec();
        questions.SetMainWindow(nullptr);
    }
    InstallQuestions(nullptr);
    return result;
}
