#pragma once

#include <QLocale>
#include <QString>

namespace testing_support {

// Makes a locale Qt's default one (the locale the program takes its formats from, which LANG
// sets at start) for the lifetime of the object, and gives back the one before.
class TScopedLocale {
public:
    explicit TScopedLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    explicit TScopedLocale(const char* name)
        : TScopedLocale(QString::fromLatin1(name))
    { }
    ~TScopedLocale() { QLocale::setDefault(FPrevious); }
    TScopedLocale(const TScopedLocale&) = delete;
    TScopedLocale& operator=(const TScopedLocale&) = delete;

private:
    QLocale FPrevious;
};

} // namespace testing_support
