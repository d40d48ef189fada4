/*
 * Tests how message boxes, folder and file pickers and plain dialogs are placed, owned and
 * answered, along with two small helpers for controls. PlaceDialog and MessageBoxOwner are tested
 * as pure functions on rectangles and pointers. The tests for real boxes call a TWidgetQuestions
 * method, which blocks in a modal loop. OnNextDialog queues a zero-delay timer that fires inside
 * that loop, finds the active modal widget and runs an action on it. The action usually records
 * what was shown, using one of the Look overloads, and then closes the dialog so that the question
 * returns its answer.
 */
#include "toolkit/MessageBoxes.h"

#include "engine/SystemServices.h"
#include "tests/support/TempTree.h"
#include "tests/toolkit/FileDialogInput.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// ---- placement as pure functions ------------------------------------------------------------

TEST(DialogPlacement, ABoxIsCentredOverItsFormAndKeptOnTheScreenItLandsOn)
{
    // The primary area ends at y 1050 and the lower monitor starts at 1080, so rows 1050 to 1079
    // belong to no area.
    const QRect primary(0, 0, 1920, 1050); // a panel takes the bottom 30 pixels
    const QRect second(1920, 0, 1280, 1024); // a second monitor to the right
    const QRect lower(0, 1080, 1920, 1080); // and one below the primary
    // These are the default areas. Some cases pass only the primary area, or none at all, to
    // isolate one rule.
    const std::vector<QRect> areas = {primary, second, lower};
    struct TCase {
        const char* Label;
        QRect Box;
        // An empty Form means the box has no form to be centred over.
        std::optional<QRect> Form;
        std::vector<QRect> Areas;
        QRect Expected;
    };
    // Centring uses integer division truncated toward zero. In the first case x = 100 + (301 -
    // 100) / 2 = 200 and y = 100 + (201 - 50) / 2 = 175. In the second case x = 400 + (100 - 301)
    // / 2 = 400 - 100 = 300, not 299, because -201 / 2 truncates to -100.
    const std::vector<TCase> cases = {
        {"centred, odd leftovers truncated", QRect(0, 0, 100, 50), QRect(100, 100, 301, 201), areas,
            QRect(200, 175, 100, 50)},
        {"wider than its form, truncated toward zero", QRect(0, 0, 301, 50),
            QRect(400, 400, 100, 100), areas, QRect(300, 425, 301, 50)},
        {"form at the right edge: the box ends at the screen's edge", QRect(0, 0, 300, 200),
            QRect(1800, 400, 200, 200), {primary}, QRect(1620, 400, 300, 200)},
        {"form half above the screen: the box starts at its top", QRect(0, 0, 300, 200),
            QRect(500, -400, 400, 400), areas, QRect(550, 0, 300, 200)},
        {"form half off the left edge", QRect(0, 0, 300, 200), QRect(-300, 300, 400, 300), areas,
            QRect(0, 350, 300, 200)},
        {"form half below the panel: the box stays above it", QRect(0, 0, 300, 200),
            QRect(800, 900, 400, 300), {primary}, QRect(850, 850, 300, 200)},
        {"larger than the screen: the title bar and first buttons stay on it",
            QRect(0, 0, 2500, 1300), QRect(100, 100, 800, 600), {primary}, QRect(0, 0, 2500, 1300)},
        {"form on the second monitor: the box stays there", QRect(0, 0, 300, 200),
            QRect(2000, 100, 400, 300), areas, QRect(2050, 150, 300, 200)},
        {"form at the second monitor's far edge: pulled back onto that monitor",
            QRect(0, 0, 300, 200), QRect(3100, 800, 200, 300), areas, QRect(2900, 824, 300, 200)},
        {"box straddling two monitors belongs to the one holding its centre", QRect(0, 0, 400, 200),
            QRect(1700, 500, 500, 200), areas, QRect(1920, 500, 400, 200)},
        {"below the second monitor, in no screen: the monitor it shares most with",
            QRect(0, 0, 300, 200), QRect(2500, 950, 100, 200), areas, QRect(2400, 824, 300, 200)},
        {"on no screen at all: the primary one", QRect(5000, 5000, 300, 200), std::nullopt, areas,
            QRect(1620, 850, 300, 200)},
        {"no form: left where it is when it fits", QRect(40, 60, 300, 200), std::nullopt, areas,
            QRect(40, 60, 300, 200)},
        {"no screens known: only centred", QRect(0, 0, 100, 100), QRect(-500, -500, 300, 300), {},
            QRect(-400, -400, 100, 100)},
    };
    // As a trace of the far-edge case: centring gives 3050,850. The box's centre lies on the
    // second monitor, so the box is pushed back to end at 3200 - 300 = 2900 and 1024 - 200 = 824.
    // A box whose centre is on no area goes to the area it overlaps most, or to the primary area
    // if it overlaps none.
    for (const TCase& c : cases) {
        EXPECT_EQ(PlaceDialog(c.Box, c.Form, c.Areas), c.Expected) << c.Label;
    }
}

// The owner is chosen in a fixed order: the named widget's window, then the active window, then
// the main window. A control counts as its top-level window, and a named object that is not a
// widget counts as no owner.
TEST(DialogPlacement, TheOwnerIsTheNamedWindowElseTheActiveElseTheMainElseNone)
{
    QWidget named;
    // The label's Qt parent is named, so named deletes the label and the test must not delete it
    // again.
    auto* inside = new QLabel(&named);
    QWidget active;
    QWidget main;
    QObject notAWidget;
    struct TCase {
        const char* Label;
        QObject* Owner;
        QWidget* Active;
        QWidget* Main;
        QWidget* Expected;
    };
    const std::vector<TCase> cases = {
        {"a named window", &named, &active, &main, &named},
        {"a control names its window", inside, &active, &main, &named},
        {"an owner that is no widget", &notAWidget, &active, &main, &active},
        {"no owner: the active window", nullptr, &active, &main, &active},
        {"nothing active: the main window", nullptr, nullptr, &main, &main},
        {"no window at all", nullptr, nullptr, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageBoxOwner(c.Owner, c.Active, c.Main), c.Expected) << c.Label;
    }
}

// ---- the real boxes ----------------------------------------------------------------------------

// Runs the action on the modal dialog that the next question opens, from inside that dialog's
// event loop. A dialog the action leaves open is rejected, so a failing test cannot hang.
template<class TDialog>
void OnNextDialog(std::function<void(TDialog*)> action)
{
    // A zero-delay timer fires only once an event loop runs. The question that follows blocks in
    // the dialog's modal loop, so the lambda runs there, while the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        // A modal widget of the wrong kind is rejected so that its exec call returns and the test
        // goes on instead of hanging.
        if (!dialog) {
            ADD_FAILURE() << "no dialog of the expected kind is open";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
            return;
        }
        // Some actions delete the dialog. The QPointer then becomes null and the dialog is not
        // touched again.
        QPointer<TDialog> guard(dialog);
        action(dialog);
        if (guard && guard->isVisible()) {
            ADD_FAILURE() << "the action left the dialog open";
            guard->reject();
        }
    });
}

// A snapshot of a box, taken while it is open, because the box no longer exists once the question
// returns.
struct TSeenBox {
    QString Title;
    QString LabelText;
    Qt::TextFormat LabelFormat = Qt::AutoText;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
    QWidget* Parent = nullptr;
    QRect Frame;
};

TSeenBox Look(QMessageBox* box)
{
    TSeenBox seen;
    seen.Title = box->windowTitle();
    // What the user reads: the box's own label, not only the text handed to it.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        seen.LabelText = label->text();
        seen.LabelFormat = label->textFormat();
    }
    seen.Buttons = box->standardButtons();
    seen.Icon = box->icon();
    // standardButton maps the default push button back to its enum value. The result is NoButton
    // when there is no default or it is not a standard button.
    seen.Default = box->standardButton(static_cast<QAbstractButton*>(box->defaultButton()));
    seen.Parent = box->parentWidget();
    // frameGeometry includes the window frame and title bar, which are what must stay on the
    // screen.
    seen.Frame = box->frameGeometry();
    return seen;
}

// Clicks with the mouse, as a user would. A failed ASSERT_NE leaves only the lambda, and
// OnNextDialog then rejects the box that is still open.
std::function<void(QMessageBox*)> Click(QMessageBox::StandardButton button)
{
    return [button](QMessageBox* box) {
        QAbstractButton* widget = box->button(button);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    };
}

std::function<void(QMessageBox*)> PressEscape()
{
    return [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
}

// close() stands for closing the box from its title bar, with no button pressed.
std::function<void(QMessageBox*)> CloseWindow()
{
    return [](QMessageBox* box) { box->close(); };
}

enum TBoxKind { bkError, bkConfirm, bkRetry };

// Asks one question of the kind and returns its answer (false for the error box).
bool Ask(
    TWidgetQuestions& questions, TBoxKind kind, const std::string& text, QObject* owner = nullptr)
{
    // The switch covers every TBoxKind. The final return is reached only for a value outside the
    // enum.
    switch (kind) {
    case bkError:
        questions.ShowErrorMessage(text, owner);
        return false;
    case bkConfirm:
        return questions.ShowConfirmMessage(text, owner);
    case bkRetry:
        return questions.ShowRetryCancelError(text, owner);
    }
    return false;
}

TEST(WidgetQuestions, EachBoxShowsItsCaptionButtonsAndIconAndAnswersByTheButtonUsed)
{
    struct TCase {
        const char* Label;
        TBoxKind Kind;
        std::function<void(QMessageBox*)> Action;
        bool Expected;
        QString Title;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Default;
        QMessageBox::Icon Icon;
    };
    // These are flag sets: a box must show exactly these buttons, no more and no fewer.
    const auto yesNo = QMessageBox::Yes | QMessageBox::No;
    const auto retryCancel = QMessageBox::Retry | QMessageBox::Cancel;
    const QString error = QStringLiteral("Error");
    const QString confirm = QStringLiteral("Confirm");
    const std::vector<TCase> cases = {
        {"error, OK", bkError, Click(QMessageBox::Ok), false, error, QMessageBox::Ok,
            QMessageBox::Ok, QMessageBox::Critical},
        {"error, Esc", bkError, PressEscape(), false, error, QMessageBox::Ok, QMessageBox::Ok,
            QMessageBox::Critical},
        {"confirm, Yes", bkConfirm, Click(QMessageBox::Yes), true, confirm, yesNo, QMessageBox::Yes,
            QMessageBox::Warning},
        {"confirm, No", bkConfirm, Click(QMessageBox::No), false, confirm, yesNo, QMessageBox::Yes,
            QMessageBox::Warning},
        {"confirm, Esc", bkConfirm, PressEscape(), false, confirm, yesNo, QMessageBox::Yes,
            QMessageBox::Warning},
        {"confirm, closed", bkConfirm, CloseWindow(), false, confirm, yesNo, QMessageBox::Yes,
            QMessageBox::Warning},
        {"retry, Retry", bkRetry, Click(QMessageBox::Retry), true, error, retryCancel,
            QMessageBox::Retry, QMessageBox::Critical},
        {"retry, Cancel", bkRetry, Click(QMessageBox::Cancel), false, error, retryCancel,
            QMessageBox::Retry, QMessageBox::Critical},
        {"retry, Esc", bkRetry, PressEscape(), false, error, retryCancel, QMessageBox::Retry,
            QMessageBox::Critical},
        {"retry, closed", bkRetry, CloseWindow(), false, error, retryCancel, QMessageBox::Retry,
            QMessageBox::Critical},
    };
    // One TWidgetQuestions object serves every case in turn.
    TWidgetQuestions questions;
    for (const TCase& c : cases) {
        TSeenBox seen;
        // The lambda captures by reference, and both seen and c outlive the blocking Ask call that
        // the lambda runs inside.
        OnNextDialog<QMessageBox>([&seen, &c](QMessageBox* box) {
            seen = Look(box);
            c.Action(box);
        });
        // Ask returns only after the action has closed the box. Escape and closing the window give
        // the same answer as No or Cancel.
        EXPECT_EQ(Ask(questions, c.Kind, "The file could not be deleted."), c.Expected) << c.Label;
        EXPECT_EQ(seen.Title, c.Title) << c.Label;
        EXPECT_EQ(seen.Buttons, c.Buttons) << c.Label;
        EXPECT_EQ(seen.Default, c.Default) << c.Label;
        EXPECT_EQ(seen.Icon, c.Icon) << c.Label;
        EXPECT_EQ(seen.LabelText, QStringLiteral("The file could not be deleted.")) << c.Label;
    }
    // The loop must leave no modal box open after all the cases.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(WidgetQuestions, MarkupAndLineBreaksInAMessageAreShownAsPlainText)
{
    TWidgetQuestions questions;
    struct TCase {
        std::string Text;
        QString Shown;
    };
    // Markup must appear literally, and the \r\n pairs become \n. The last case checks that the
    // std::string is decoded as UTF-8.
    const std::vector<TCase> cases = {
        {"Cannot delete <b>a.txt</b> &amp; <i>b</i>",
            QStringLiteral("Cannot delete <b>a.txt</b> &amp; <i>b</i>")},
        {"<a href=\"x\">link</a>", QStringLiteral("<a href=\"x\">link</a>")},
        {"First line.\r\n\r\nSecond line.", QStringLiteral("First line.\n\nSecond line.")},
        {"Caf\xc3\xa9 <\xe2\x82\xac>", QString::fromUtf8("Caf\xc3\xa9 <\xe2\x82\xac>")},
    };
    for (const TCase& c : cases) {
        TSeenBox seen;
        OnNextDialog<QMessageBox>([&seen](QMessageBox* box) {
            seen = Look(box);
            box->reject();
        });
        questions.ShowErrorMessage(c.Text, nullptr);
        EXPECT_EQ(seen.LabelText, c.Shown) << c.Text;
        // PlainText keeps the label from ever reading the message as rich text.
        EXPECT_EQ(seen.LabelFormat, Qt::PlainText) << c.Text;
    }
}

// Two top-level windows placed on the offscreen screen, the second one active.
class WidgetQuestionsWithWindows : public ::testing::Test {
protected:
    // The owner is a small window in the top-left corner, and the active window is larger and lies
    // elsewhere, so the two centres differ.
    void SetUp() override
    {
        FArea = QGuiApplication::primaryScreen()->availableGeometry();
        FOwner = std::make_unique<QMainWindow>();
        FActive = std::make_unique<QMainWindow>();
        FOwner->setGeometry(FArea.left() + 10, FArea.top() + 10, 200, 150);
        FOwner->show();
        // Away from the screen's centre, where Qt would put a box of its own accord.
        FActive->setGeometry(FArea.left() + 40, FArea.top() + 40, 460, 360);
        FActive->show();
        // processEvents lets both windows finish showing before activation is requested.
        QCoreApplication::processEvents();
        Activate();
    }

    // Closing a box leaves no window active on the offscreen platform: each question
    // activates the window again first.
    void Activate()
    {
        // A failed ASSERT_EQ returns only from Activate, so the test body goes on and reports its
        // own failures.
        QApplication::setActiveWindow(FActive.get());
        ASSERT_EQ(QApplication::activeWindow(), FActive.get());
    }

    // FArea is the primary screen's available geometry, and every box is expected to lie inside
    // it.
    QRect FArea;
    std::unique_ptr<QMainWindow> FOwner;
    std::unique_ptr<QMainWindow> FActive;
};

TEST_F(WidgetQuestionsWithWindows, ABoxIsCentredOverTheActiveWindowEvenWhenAnotherOwnsIt)
{
    TWidgetQuestions questions;
    // A named owner becomes the box's parent, and with no owner the active window does. In both
    // cases the box is centred over the active window.
    for (QObject* owner : {static_cast<QObject*>(FOwner.get()), static_cast<QObject*>(nullptr)}) {
        Activate();
        TSeenBox seen;
        OnNextDialog<QMessageBox>([&seen](QMessageBox* box) {
            seen = Look(box);
            box->reject();
        });
        questions.ShowConfirmMessage("Remove the selected items?", owner);
        const QWidget* expectedParent = owner ? FOwner.get() : FActive.get();
        EXPECT_EQ(seen.Parent, expectedParent);
        // A Manhattan distance of up to 2 pixels allows for rounding of odd sizes and of frame
        // margins.
        const QPoint offset = seen.Frame.center() - FActive->frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << "box " << seen.Frame.x() << "," << seen.Frame.y();
    }
}

TEST_F(WidgetQuestionsWithWindows, ABoxOverAWindowAtTheScreensEdgeOpensOnTheScreen)
{
    struct TCase {
        const char* Label;
        QRect Form;
    };
    // In each case a box centred over the window would stick out past an edge of the area.
    const std::vector<TCase> cases = {
        {"right edge", QRect(FArea.right() - 60, FArea.top() + 100, 120, 100)},
        {"above the top", QRect(FArea.left() + 100, FArea.top() - 80, 120, 100)},
        {"past the bottom left corner", QRect(FArea.left() - 90, FArea.bottom() - 20, 120, 100)},
    };
    TWidgetQuestions questions;
    for (const TCase& c : cases) {
        FActive->setGeometry(c.Form);
        Activate();
        TSeenBox seen;
        OnNextDialog<QMessageBox>([&seen](QMessageBox* box) {
            seen = Look(box);
            box->reject();
        });
        // No owner is given, so the box is placed over the active window, which is FActive moved
        // to the case's rectangle.
        questions.ShowRetryCancelError("The disk is full.", nullptr);
        EXPECT_TRUE(FArea.contains(seen.Frame))
            << c.Label << ": box at " << seen.Frame.x() << "," << seen.Frame.y();
    }
}

TEST_F(WidgetQuestionsWithWindows, ABoxWhoseOwnerIsDestroyedWhileOpenAnswersNo)
{
    TWidgetQuestions questions;
    QMainWindow* owner = FOwner.get();
    // Deleting the owner while its box is open also deletes the box, which is its Qt child. The
    // modal loop ends, and the guard in OnNextDialog is null.
    OnNextDialog<QMessageBox>([this](QMessageBox*) { FOwner.reset(); });
    // A box destroyed before any button is pressed answers No.
    EXPECT_FALSE(questions.ShowConfirmMessage("Delete?", owner));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WidgetQuestionsWithWindows, WithNothingActiveTheMainWindowOwnsTheBox)
{
    TWidgetQuestions questions;
    // With no active window, the owner falls back to the window set as the main window.
    questions.SetMainWindow(FOwner.get());
    QApplication::setActiveWindow(nullptr);
    TSeenBox seen;
    OnNextDialog<QMessageBox>([&seen](QMessageBox* box) {
        seen = Look(box);
        box->reject();
    });
    questions.ShowErrorMessage("File not found!", nullptr);
    EXPECT_EQ(seen.Parent, FOwner.get());
    EXPECT_TRUE(FArea.contains(seen.Frame));
}

TEST(WidgetQuestions, AskedOffTheGuiThreadNoBoxOpensAndTheAnswerIsNo)
{
    TWidgetQuestions questions;
    bool confirmed = true;
    bool retried = true;
    std::string folder = "unchanged";
    ::testing::internal::CaptureStderr();
    // Every question is asked from a plain thread. No box opens; the error goes to stderr prefixed
    // with "Error: ", the yes/no questions answer false and the picker returns "".
    std::thread worker([&] {
        questions.ShowErrorMessage("from a worker", nullptr);
        confirmed = questions.ShowConfirmMessage("from a worker?", nullptr);
        retried = questions.ShowRetryCancelError("again?", nullptr);
        folder = questions.BrowseForFolder("Select target folder", "", "/");
    });
    // The join comes before the results are read, because the thread writes them by reference.
    worker.join();
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(retried);
    EXPECT_EQ(folder, "");
    EXPECT_NE(written.find("Error: from a worker"), std::string::npos);
}

// ---- the folder picker -------------------------------------------------------------------------

struct TSeenPicker {
    // These fields hold what the folder picker showed: its title, the folder it opened in, and
    // whether it picks folders only.
    QString Title;
    QString Directory;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    bool DirsOnly = false;
};

// Look for file dialogs, recording the same kind of snapshot as the QMessageBox overload.
TSeenPicker Look(QFileDialog* dialog)
{
    return {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->fileMode(),
        dialog->testOption(QFileDialog::ShowDirsOnly)};
}

// Presses the picker's accept button, as the user does.
void ClickChoose(QFileDialog* dialog)
{
    // buttonBox is the object name of a QFileDialog's own button box. The accept button must be
    // enabled, because a disabled one would make the click do nothing.
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    ASSERT_TRUE(choose->isEnabled());
    QTest::mouseClick(choose, Qt::LeftButton);
}

QString Folder(const std::string& path)
{
    // cleanPath drops a trailing slash, so a path from TTempTree can be compared with
    // QDir::absolutePath, which has none.
    return QDir::cleanPath(QString::fromStdString(path));
}

TEST(FolderPicker, OpensInTheInitialFolderElseTheRootElseHomeAndReturnsTheFolderWithASlash)
{
    testing_support::TTempTree tree;
    const std::string target = tree.AddFolder("Target");
    const std::string root = tree.AddFolder("Root");
    const std::string inRoot = tree.AddFolder("Root/Inner");
    struct TCase {
        const char* Label;
        std::string Root;
        std::string Initial;
        QString Opens;
    };
    // The cases follow the fallbacks: the initial folder if it exists and lies inside the root,
    // otherwise the root, otherwise home. A missing initial folder also falls back to home.
    const std::vector<TCase> cases = {
        {"initial folder", "", target, Folder(target)},
        {"initial folder without its slash", "", target.substr(0, target.size() - 1),
            Folder(target)},
        {"initial folder inside the root", root, inRoot, Folder(inRoot)},
        {"no initial folder: the root", root, "", Folder(root)},
        {"initial folder outside the root: the root", root, target, Folder(root)},
        {"nothing given: home", "", "", QDir::homePath()},
        {"a vanished initial folder: home", "", tree.Path("Gone"), QDir::homePath()},
    };
    TWidgetQuestions questions;
    for (const TCase& c : cases) {
        TSeenPicker seen;
        OnNextDialog<QFileDialog>([&seen](QFileDialog* dialog) {
            seen = Look(dialog);
            ClickChoose(dialog);
        });
        const std::string chosen =
            questions.BrowseForFolder("Select target folder", c.Root, c.Initial);
        EXPECT_EQ(seen.Title, QStringLiteral("Select target folder")) << c.Label;
        EXPECT_EQ(seen.Mode, QFileDialog::Directory) << c.Label;
        EXPECT_TRUE(seen.DirsOnly) << c.Label;
        EXPECT_EQ(seen.Directory, c.Opens) << c.Label;
        // The chosen folder comes back with a trailing slash. The filesystem root is "/" and gets
        // no second slash.
        const std::string expected =
            c.Opens == QStringLiteral("/") ? std::string("/") : c.Opens.toStdString() + "/";
        EXPECT_EQ(chosen, expected) << c.Label;
    }
}

TEST(FolderPicker, ASelectedSubfolderIsReturnedAndCancelReturnsNothing)
{
    testing_support::TTempTree tree;
    const std::string parent = tree.AddFolder("Parent");
    const std::string child = tree.AddFolder("Parent/Child folder");
    TWidgetQuestions questions;

    OnNextDialog<QFileDialog>([](QFileDialog* dialog) {
        // selectFile takes a name relative to the folder the picker opened in, and the result
        // equals child, slash included.
        dialog->selectFile(QStringLiteral("Child folder"));
        ClickChoose(dialog);
    });
    EXPECT_EQ(questions.BrowseForFolder("Pick", "", parent), child);

    // Rejecting the picker and pressing Escape both return an empty string.
    OnNextDialog<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(questions.BrowseForFolder("Pick", "", parent), "");

    OnNextDialog<QFileDialog>([](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(questions.BrowseForFolder("Pick", "", parent), "");
}

TEST(FolderPicker, TheUserCannotLeaveTheRoot)
{
    testing_support::TTempTree tree;
    const std::string root = tree.AddFolder("Root");
    const std::string outside = tree.AddFolder("Outside");
    TWidgetQuestions questions;

    // Going up from the root brings the picker back to it.
    TSeenPicker afterUp;
    OnNextDialog<QFileDialog>([&afterUp](QFileDialog* dialog) {
        // toParentButton is the object name of QFileDialog's "up" button.
        auto* up = dialog->findChild<QToolButton*>(QStringLiteral("toParentButton"));
        ASSERT_NE(up, nullptr);
        QTest::mouseClick(up, Qt::LeftButton);
        afterUp = Look(dialog);
        ClickChoose(dialog);
    });
    // Going up from the root leaves the picker at the root, so choosing returns the root itself.
    EXPECT_EQ(questions.BrowseForFolder("Pick", root, ""), root);
    EXPECT_EQ(afterUp.Directory, Folder(root));

    // A folder outside the root pasted into the name field is no valid choice.
    OnNextDialog<QFileDialog>([&outside](QFileDialog* dialog) {
        // fileNameEdit is the object name of QFileDialog's name field. The full path of a folder
        // outside the root is typed into it.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(outside));
        ClickChoose(dialog);
    });
    // However the picker ends, a folder outside the root gives an empty answer.
    EXPECT_EQ(questions.BrowseForFolder("Pick", root, ""), "");
}

TEST(FolderPicker, IsOwnedByTheMainWindowCentredOverItAndKeptOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    QMainWindow other;
    other.setGeometry(area.left() + 5, area.top() + 5, 100, 100);
    other.show();
    main.show();
    // Another window is active, yet the picker is expected to be owned by the main window.
    QApplication::setActiveWindow(&other);
    TWidgetQuestions questions;
    questions.SetMainWindow(&main);
    testing_support::TTempTree tree;
    struct TCase {
        const char* Label;
        QRect Main;
    };
    const std::vector<TCase> cases = {
        {"in the middle", QRect(area.center().x() - 350, area.center().y() - 280, 700, 560)},
        {"at the right edge", QRect(area.right() - 100, area.top() + 50, 300, 200)},
        {"above the top", QRect(area.left() + 50, area.top() - 150, 300, 200)},
    };
    for (const TCase& c : cases) {
        main.setGeometry(c.Main);
        QWidget* parent = nullptr;
        QRect frame;
        OnNextDialog<QFileDialog>([&](QFileDialog* dialog) {
            parent = dialog->parentWidget();
            frame = dialog->frameGeometry();
            dialog->reject();
        });
        questions.BrowseForFolder("Select target folder", "", tree.Root());
        EXPECT_EQ(parent, &main) << c.Label;
        EXPECT_TRUE(area.contains(frame))
            << c.Label << ": picker at " << frame.x() << "," << frame.y() << " size "
            << frame.width() << "x" << frame.height();
        // The centring check applies only when the main window lies wholly on the area. Otherwise
        // the picker is pulled onto the screen and need not be centred.
        if (area.contains(main.frameGeometry())) {
            const QPoint offset = frame.center() - main.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 2) << c.Label;
        }
    }
}

// ---- helpers for forms and controls ------------------------------------------------------------

TEST(DrawIconToImage, PaintsTheIconStretchedOverTheButtonColourAtTheImagesSize)
{
    QLabel image;
    image.resize(40, 30);
    const QColor background = image.palette().color(QPalette::Button);

    // Left half red, right half transparent.
    QPixmap half(16, 16);
    half.fill(Qt::transparent);
    {
        QPainter painter(&half);
        painter.fillRect(0, 0, 8, 16, Qt::red);
    }
    DrawIconToImage(QIcon(half), &image);
    QImage painted = image.pixmap().toImage();
    ASSERT_EQ(painted.size(), QSize(40, 30));
    EXPECT_EQ(painted.pixelColor(2, 15), QColor(Qt::red));
    EXPECT_EQ(painted.pixelColor(37, 15), background);

    // Without an icon only the background is painted.
    DrawIconToImage(QIcon(), &image);
    painted = image.pixmap().toImage();
    ASSERT_EQ(painted.size(), QSize(40, 30));
    for (const QPoint& at : {QPoint(0, 0), QPoint(20, 15), QPoint(39, 29)}) {
        EXPECT_EQ(painted.pixelColor(at), background);
    }
}

TEST(ScrollMemoToEnd, ShowsTheLastLineAndKeepsTheHorizontalPosition)
{
    QPlainTextEdit memo;
    // Without wrapping, the long lines make a horizontal scroll bar, whose position must survive
    // the call.
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(200, 100);
    memo.show();
    for (int line = 0; line < 200; ++line) {
        memo.appendPlainText(
            QStringLiteral("Deleted /home/user/Pictures/some/long/path/file%1.jpg").arg(line));
    }
    QScrollBar* vertical = memo.verticalScrollBar();
    QScrollBar* horizontal = memo.horizontalScrollBar();
    vertical->setValue(0);
    // Half of the horizontal range gives a position other than 0, which the ASSERT on across
    // checks.
    horizontal->setValue(horizontal->maximum() / 2);
    const int across = horizontal->value();
    ASSERT_GT(vertical->maximum(), 0);
    ASSERT_GT(across, 0);

    ScrollMemoToEnd(&memo);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(horizontal->value(), across);

    // A null memo is accepted, and the call simply returns.
    ScrollMemoToEnd(nullptr);
}

// ---- any other dialog, and the file pickers ----------------------------------------------------

TEST(WidgetQuestions, ADialogRunsModallyAndGivesItsOwnResult)
{
    TWidgetQuestions questions;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("SomeForm"));
    OnNextDialog<QDialog>([](QDialog* shown) {
        EXPECT_EQ(shown->objectName(), QStringLiteral("SomeForm"));
        // Whatever result code the dialog ends with, 6 here, is returned unchanged by ExecDialog.
        shown->done(6);
    });
    EXPECT_EQ(questions.ExecDialog(&dialog), 6);

    OnNextDialog<QDialog>([](QDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
    EXPECT_EQ(questions.ExecDialog(&dialog), int(QDialog::Rejected));

    // Not a dialog at all: nothing is shown.
    QObject plain;
    // No timer is queued here, because no dialog opens for an object that is not a QDialog.
    EXPECT_EQ(questions.ExecDialog(&plain), int(QDialog::Rejected));

    // A dialog destroyed while it runs counts as cancelled.
    auto* doomed = new QDialog;
    // The dialog is deleted inside its own modal loop. ExecDialog reports Rejected, and the test
    // must not delete doomed again.
    OnNextDialog<QDialog>([](QDialog* shown) { delete shown; });
    EXPECT_EQ(questions.ExecDialog(doomed), int(QDialog::Rejected));
}

TEST(WidgetQuestions, ADialogKeepsTheSizeItWasGivenAndGrowsOnlyToFitItsContent)
{
    TWidgetQuestions questions;
    // eGiven keeps the size set before showing, eContent is the size hint, and eContentAtLeast
    // grows a too-small size to the minimum size hint.
    enum TExpected { eGiven, eContent, eContentAtLeast };
    struct TCase {
        const char* Label;
        QSize Given; // invalid: never sized
        TExpected Expected;
    };
    const std::vector<TCase> cases = {
        {"sized by its form, larger than its content", QSize(520, 430), eGiven},
        {"sized smaller than its content", QSize(20, 20), eContentAtLeast},
        {"never sized", QSize(), eContent},
    };
    for (const TCase& c : cases) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* list = new QListWidget(&dialog);
        // The list's minimum size makes the minimum size hint larger than 20x20, so the second
        // case must grow.
        list->setMinimumSize(200, 150);
        layout->addWidget(list);
        if (c.Given.isValid()) {
            dialog.resize(c.Given);
        }
        QSize shown;
        OnNextDialog<QDialog>([&shown](QDialog* open) {
            shown = open->size();
            open->reject();
        });
        questions.ExecDialog(&dialog);
        switch (c.Expected) {
        case eGiven:
            EXPECT_EQ(shown, c.Given) << c.Label;
            break;
        case eContent:
            EXPECT_EQ(shown, dialog.sizeHint()) << c.Label;
            break;
        case eContentAtLeast:
            EXPECT_EQ(shown, dialog.minimumSizeHint()) << c.Label;
            break;
        }
    }
}

TEST(FilePicker, OpensInTheInitialFolderSelectsTheNameAndReturnsTheChosenPath)
{
    testing_support::TTempTree tree;
    const std::string folder = tree.AddFolder("Projects");
    const std::string existing = tree.AddFile("Projects/old.twrk", "project");
    TWidgetQuestions questions;

    QString seenFolder;
    OnNextDialog<QFileDialog>([&seenFolder](QFileDialog* dialog) {
        seenFolder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->selectFile(QStringLiteral("old.twrk"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The open picker opens in the given folder, and the returned path joins that folder with the
    // selected name.
    EXPECT_EQ(questions.GetOpenFileName("Open", "Projects (*.twrk)", folder), existing);
    EXPECT_EQ(seenFolder, Folder(folder));

    OnNextDialog<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(QStringLiteral("new.twrk"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The initial value carries a file name as well as a folder, and the name chosen in the picker
    // replaces it in the result.
    EXPECT_EQ(questions.GetSaveFileName("Save", "Projects (*.twrk)", folder + "untitled.twrk"),
        folder + "new.twrk");

    OnNextDialog<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(questions.GetSaveFileName("Save", "", folder), "");
}

TEST(FilePicker, ANameTypedWithoutAnExtensionIsSavedWithThatOfTheChosenType)
{
    testing_support::TTempTree tree;
    const std::string folder = tree.AddFolder("Out");
    const std::string project = "TWRK Files (*.twrk);;All Files (*)";
    const std::string exports = "XML Files (*.xml);;CSV Files (*.csv)";
    struct TCase {
        std::string Filter;
        int Type;
        const char* Typed;
        const char* Saved;
    };
    // A name without an extension gets the first extension of the selected type. The catch-all
    // type "*" falls back to the first type's extension. A name that already has an extension
    // keeps it even if it does not match, and with no filter no extension is added.
    const std::vector<TCase> cases = {
        {project, 0, "photo-cleanup", "photo-cleanup.twrk"},
        {project, 1, "notes", "notes.twrk"}, // every file: the first type's extension
        {project, 0, "kept.twrk", "kept.twrk"},
        {project, 0, "archive.tar", "archive.tar"},
        {"Log Files (*.log)", 0, "run", "run.log"},
        {exports, 0, "dups", "dups.xml"},
        {exports, 1, "dups", "dups.csv"},
        {exports, 0, "dups.csv", "dups.csv"},
        {"", 0, "plain", "plain"},
    };
    for (const TCase& c : cases) {
        // A fresh questions object is used for each case, so no earlier choice of type or folder
        // carries over.
        TWidgetQuestions questions;
        OnNextDialog<QFileDialog>(
            [&c](QFileDialog* dialog) { TypeAndSave(dialog, c.Type, QString::fromUtf8(c.Typed)); });
        EXPECT_EQ(
            questions.GetSaveFileName("Save", c.Filter, folder + "untitled.twrk"), folder + c.Saved)
            << c.Filter << " / " << c.Typed;
    }
}

TEST(FilePicker, ANameWithoutAFolderOrWithAFolderThatIsGoneStartsInTheDocumentsFolder)
{
    testing_support::TTempTree tree;
    const std::string folder = tree.AddFolder("Projects");
    const std::string documents = GetMyDocumentsFolder();
    ASSERT_FALSE(documents.empty());
    // The picker must not fall back on the folder the program was started from.
    ASSERT_NE(Folder(documents), QDir::currentPath());
    struct TCase {
        bool Save;
        std::string Initial;
        std::string Folder;
        const char* Name; // in the name field of a save picker
    };
    // A bare name, an empty value or a folder that no longer exists starts in the documents
    // folder. A save picker still fills in the name part, while the open pickers' name field is
    // not checked.
    const std::vector<TCase> cases = {
        {true, "untitled.twrk", documents, "untitled.twrk"},
        {true, "", documents, ""},
        {true, tree.Path("gone/old.twrk"), documents, "old.twrk"},
        {true, folder + "old.twrk", folder, "old.twrk"},
        {false, "", documents, nullptr},
        {false, "untitled.twrk", documents, nullptr},
    };
    for (const TCase& c : cases) {
        TWidgetQuestions questions;
        QString seenFolder;
        QString seenName;
        OnNextDialog<QFileDialog>([&](QFileDialog* dialog) {
            seenFolder = dialog->directory().absolutePath();
            // The field is read only if it is found, and seenName is compared only for the save
            // cases.
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                seenName = edit->text();
            }
            dialog->reject();
        });
        const std::string chosen = c.Save
            ? questions.GetSaveFileName("Save", "Projects (*.twrk)", c.Initial)
            : questions.GetOpenFileName("Open", "Projects (*.twrk)", c.Initial);
        EXPECT_EQ(chosen, "");
        EXPECT_EQ(seenFolder.toStdString(), Folder(c.Folder).toStdString()) << c.Initial;
        if (c.Name != nullptr) {
            EXPECT_EQ(seenName.toStdString(), c.Name) << c.Initial;
        }
    }
}

} // namespace
