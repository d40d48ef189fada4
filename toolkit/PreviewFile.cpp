/*
 * Both functions reach the file through NameBytes of its text path: one hands an opened descriptor
 * to a QFile, the other encodes the bytes into a file URL.
 */
#include "toolkit/PreviewFile.h"

#include "engine/ZYUtils.h"
#include "platform/ReadOnlyFile.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

bool OpenPreviewFile(QFile& file, const QString& path, platform::TSysError* error)
{
    platform::TReadOnlyFile opened;
    const platform::TSysError failed = opened.Open(NameBytes(path));
    if (failed) {
        if (error != nullptr) {
            *error = failed;
        }
        return false;
    }
    file.setFileName(path);
    platform::TUniqueFd fd = opened.Release();
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error != nullptr) {
            *error = {EBADF};
        }
        return false;
    }
    // The file closes the descriptor from now on.
    fd.Release();
    return true;
}

QUrl PreviewFileUrl(const QString& path)
{
    const QByteArray bytes = QByteArray::fromStdString(NameBytes(path));
    // toPercentEncoding keeps letters, digits, "-._~" and the "/" asked for, and encodes every
    // other byte, so a space becomes %20.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}
