/*
 * Builds a dialog of eight read-only line edits from the Fields table and fills them from one
 * path. The constructor makes one labelled row per table entry and gives each edit its ObjectName,
 * which is how SetFile and FieldText find it again through findChild. SetFile splits the path at
 * its last slash for the name and folder, then asks platform::GetFileDetails for the rest, showing
 * the mode both as text and as its low twelve bits in four octal digits (mode 0100644 shows
 * "0644"). ShowFilePropertiesForm builds, fills and then runs the dialog through ExecDialog.
 */
#include "toolkit/FilePropertiesForm.h"

#include "engine/FileTimeHelper.h"
#include "engine/Questions.h"
#include "engine/ZYUtils.h"
#include "platform/FileDetails.h"
#include "platform/FileOperations.h"
#include "toolkit/AccessibleNames.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// One row of the form: the object name its edit is found by, and the label shown before it.
struct TField {
    const char* ObjectName;
    const char* Caption;
};

// The rows in display order; SetFile and FieldText look edits up by these object names, so a name
// changed here must change there too.
constexpr TField Fields[] = {
    {"NameEdit", "Name:"},
    {"FolderEdit", "Folder:"},
    {"SizeEdit", "Size:"},
    {"CreatedEdit", "Created:"},
    {"ModifiedEdit", "Modified:"},
    {"AccessedEdit", "Accessed:"},
    {"PermissionsEdit", "Permissions:"},
    {"OwnerEdit", "Owner:"},
};

} // namespace

TFilePropertiesForm::TFilePropertiesForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FilePropertiesForm"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* form = new QFormLayout;
    for (const TField& field : Fields) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(field.ObjectName));
        edit->setReadOnly(true);
        edit->setMinimumWidth(360);
        form->addRow(QString::fromLatin1(field.Caption), edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("CloseButton"));
    // Close has the reject role, so clicking it ends the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Called last so that every control it names already exists.
    NameControlsForAccessibility(this);
}

QString TFilePropertiesForm::FieldText(const char* objectName) const
{
    const auto* edit = findChild<QLineEdit*>(QString::fromLatin1(objectName));
    // An unknown object name gives the empty text rather than failing.
    return edit != nullptr ? edit->text() : QString();
}

void TFilePropertiesForm::SetFile(const std::string& path)
{
    const auto set = [this](const char* objectName, const QString& text) {
        auto* edit = findChild<QLineEdit*>(QString::fromLatin1(objectName));
        edit->setText(text);
        // Cursor at 0 so that a value wider than the field shows its beginning.
        edit->setCursorPosition(0);
    };
    const auto setText = [&set](const char* objectName, const std::string& text) {
        set(objectName, QString::fromStdString(text));
    };
    // Example: "/home/a/b.txt" gives name "b.txt" and folder "/home/a/"; "b.txt" gives itself as
    // name and an empty folder; "/dir/" gives an empty name.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The name, the folder and the caption show the file as the grid does, each stray byte
    // as U+FFFD: a lone surrogate would be copied, read out and shown by the window manager as
    // "?".
    set("NameEdit", QString::fromStdString(name));
    set("FolderEdit", QString::fromStdString(folder));
    setWindowTitle(QString::fromStdString(name) + QStringLiteral(" Properties"));

    platform::TFileDetails details;
    // On failure the size field carries the error text and the other fields are emptied, so a form
    // filled again for another path shows nothing stale.
    if (const int code = platform::GetFileDetails(path, details); code != 0) {
        setText("SizeEdit", platform::FileOperationErrorText(code));
        for (const char* empty :
            {"CreatedEdit", "ModifiedEdit", "AccessedEdit", "PermissionsEdit", "OwnerEdit"}) {
            set(empty, QString());
        }
        return;
    }
    set("SizeEdit",
        QString::fromStdString(FormatByteSize(details.Size)) + QStringLiteral(" (") +
            QLocale().toString(qlonglong(details.Size)) + QStringLiteral(" bytes)"));
    // The creation time is not always known; the field then says so instead of showing a time.
    setText("CreatedEdit",
        details.HasCreationTime ? FileTimeToDisplayText(details.CreationTime) : "Unknown.");
    setText("ModifiedEdit", FileTimeToDisplayText(details.LastWriteTime));
    setText("AccessedEdit", FileTimeToDisplayText(details.LastAccessTime));
    set("PermissionsEdit",
        QString::fromStdString(platform::PermissionText(details.Mode)) + QStringLiteral(" (") +
            QString::number(details.Mode & 07777, 8).rightJustified(4, QLatin1Char('0')) +
            QLatin1Char(')'));
    setText("OwnerEdit", details.OwnerName + " (group " + details.GroupName + ")");
}

void ShowFilePropertiesForm(const std::string& path, QWidget* owner)
{
    // The form lives on the stack for as long as ExecDialog runs; owner becomes its parent widget.
    TFilePropertiesForm form(owner);
    form.SetFile(path);
    ExecDialog(&form);
}
