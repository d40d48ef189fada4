/*
 * Reads at most ReadLimit bytes, decodes them with DecodePreviewText and breaks long lines before
 * the plain-text view lays them out.
 */
#include "toolkit/TextView.h"

#include "toolkit/PreviewFile.h"
#include "toolkit/ViewerChoice.h"

#include <QFile>
#include <QFontDatabase>

bool ReadFilePrefix(const QString& path, qint64 limit, QByteArray& bytes, bool& truncated)
{
    bytes.clear();
    truncated = false;
    QFile file;
    if (!OpenPreviewFile(file, path)) {
        return false;
    }
    // One byte more than the limit tells whether the file goes on.
    bytes = file.read(limit + 1);
    // An empty read fails only when the file reports an error; an empty file loads as empty text.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        return false;
    }
    if (bytes.size() > limit) {
        bytes.truncate(limit);
        truncated = true;
    }
    return true;
}

QString BreakLongLines(const QString& text, qsizetype width)
{
    QString result;
    // Room for one possible break per width characters: for example, 2500 characters at width 1000
    // reserve 2503.
    result.reserve(text.size() + text.size() / width + 1);
    qsizetype run = 0; // characters since the last line break
    for (const QChar c : text) {
        if (c == u'\n') {
            run = 0;
        } else {
            // Never between the two halves of a surrogate pair.
            if (run >= width && !c.isLowSurrogate()) {
                result += u'\n';
                run = 0;
            }
            ++run;
        }
        result += c;
    }
    return result;
}

TTextView::TTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("Text"));
}

bool TTextView::LoadFile(const QString& path)
{
    QByteArray bytes;
    bool truncated = false;
    if (!ReadFilePrefix(path, ReadLimit, bytes, truncated)) {
        // A failed load also removes the previous file's text.
        Clear();
        return false;
    }
    setPlainText(BreakLongLines(DecodePreviewText(bytes, truncated), LineLimit));
    return true;
}

void TTextView::Clear()
{
    QPlainTextEdit::clear();
}
