#pragma once

#include "platform/SysError.h"

#include <QString>
#include <QUrl>

class QFile;

// How the viewers reach the file they show. A viewer names its file by the text of its path,
// NameText of the path's bytes (engine/ZYUtils.h), so a name that is not valid UTF-8 keeps every
// byte (a stray byte is a lone surrogate there). Qt's own file names would turn such a byte into
// U+FFFD and name another file, so the file is opened, and handed to a player, by NameBytes of
// that text: the exact bytes the scan listed.

// Opens the regular file at path (the text of its name) for reading into file, which must not
// be open. The file keeps path as its fileName(), for what Qt infers from a name (an image
// reader's format by the suffix); every read goes to the file opened by the bytes. False when
// the file cannot be opened or is not a regular file, with the reason in error when given.
bool OpenPreviewFile(QFile& file, const QString& path, platform::TSysError* error = nullptr);

// The file address of path (the text of an absolute path) whose percent-encoding holds the
// path's exact bytes, for a media player. (A player may still turn it into text: see
// TMediaView for a name that is not valid UTF-8.)
QUrl PreviewFileUrl(const QString& path);
